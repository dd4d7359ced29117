/*
 * Makes an edge for every two distinct entities among a document's parties. The path supplies the
 * anchor and the start time, the resolver turns party names into ids, and the pairs go straight to
 * the sink.
 */
#include "tarnwick_core_indexer/edges/document.h"

#include <map>

#include "tarnwick_core_indexer/edges/journal_time.h"
#include "tarnwick_core_indexer/edges/record_access.h"

namespace tarnwick_core_indexer::edges::document {

std::expected<void, EdgeError> document_rows(const Json& payload, EdgeFileContext& context,
                                             candidates::EdgeResolver& resolver, RowSink& rows) {
  const Json* parties = member(payload, "parties");
  if (parties == nullptr || !parties->is_array()) return {};
  const std::vector<std::string> pieces = path_pieces(context.rel);
  // The segment is the third path piece, read below as pieces[2], so a shorter path is an error. A
  // payload without a parties array has already returned with no rows, whatever its path.
  if (pieces.size() <= 2) return std::unexpected(EdgeError::of(EdgeError::Kind::InvalidSegmentKey, context.rel));
  const std::string anchor = segment_anchor(pieces);
  // Computed even when no two parties resolve, so a bad segment fails the file either way.
  auto start = segment_start_ms(context.day, pieces[2], resolver.timezone());
  if (!start) return std::unexpected(start.error());

  std::map<std::string, std::string> names;  // entity id → the first party name resolving to it
  for (const Json& party : *parties) {
    if (!party.is_object()) continue;
    const Json* name = member(party, "name");
    // A party object without a string name is still passed to the resolver, as an empty name.
    const std::string written = name != nullptr && name->is_string() ? name->get<std::string>() : std::string();
    auto id = resolver.resolve(context, written);
    if (!id) return std::unexpected(id.error());
    if (!*id) continue;
    // When two names resolve to one id, the later one is dropped, so no entity is paired with
    // itself. The map iterates by id, not in party order.
    names.try_emplace(std::move(**id), python_strip(written));
  }

  auto paired = for_each_pair(names, rows, [&](const auto& a, const auto& b) {
    return EdgeRow{
        .src = a.first,
        .dst = b.first,
        .kind = "party-of",
        .src_name = EdgeValue::text(a.second),
        .dst_name = EdgeValue::text(b.second),
        .day = context.day,
        .facet = context.facet,
        .source = "document",
        .path = context.rel,
        .anchor = anchor,
        .label = EdgeValue::text(""),
        .ts = EdgeValue::integer(*start),
        .weight = 1,
    };
  }, context);
  if (!paired) return std::unexpected(paired.error());
  return {};
}

}  // namespace tarnwick_core_indexer::edges::document
