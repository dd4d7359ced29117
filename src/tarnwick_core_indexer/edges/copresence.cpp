#include "tarnwick_core_indexer/edges/copresence.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges::copresence {
namespace {

using tarnwick_core_support::trim_unicode_white_space;

struct ResolvedPresence {
  std::string id;
  std::string name;
  std::set<std::string> segments;
};

}  // namespace

std::expected<std::vector<EdgeRow>, EdgeError> copresence_rows(const std::vector<Json>& records,
                                                               const EdgeFileContext& context,
                                                               candidates::EdgeResolver& resolver) {
  std::vector<ResolvedPresence> presences;
  for (const Json& record : records) {
    const Json* name = member(record, "name");
    if (name == nullptr || !name->is_string()) continue;
    const std::string& written = name->get_ref<const std::string&>();
    if (trim_unicode_white_space(written).empty()) continue;
    const Json* segments = member(record, "segments");
    if (segments == nullptr || !segments->is_array()) continue;
    std::set<std::string> kept;
    for (const Json& segment : *segments) {
      if (segment.is_string() && !trim_unicode_white_space(segment.get_ref<const std::string&>()).empty()) {
        kept.insert(segment.get<std::string>());
      }
    }
    if (kept.empty()) continue;
    auto id = resolver.resolve(context, written);
    if (!id) return std::unexpected(id.error());
    if (!*id) continue;
    presences.push_back({std::move(**id), std::string(trim_unicode_white_space(written)), std::move(kept)});
  }

  std::vector<EdgeRow> rows;
  for (std::size_t i = 0; i < presences.size(); ++i) {
    for (std::size_t j = i + 1; j < presences.size(); ++j) {
      const ResolvedPresence& a = presences[i];
      const ResolvedPresence& b = presences[j];
      if (a.id == b.id) continue;
      std::vector<std::string> shared;
      std::ranges::set_intersection(a.segments, b.segments, std::back_inserter(shared));
      if (shared.empty()) continue;
      rows.push_back(EdgeRow{
          .src = a.id,
          .dst = b.id,
          .kind = "co-present",
          .src_name = EdgeValue::text(a.name),
          .dst_name = EdgeValue::text(b.name),
          .day = context.day,
          .facet = context.facet,
          .source = "co-presence",
          .path = context.rel,
          .anchor = shared.front(),
          .label = EdgeValue::text(""),
          .ts = EdgeValue::integer(0),
          .weight = static_cast<std::int64_t>(shared.size()),
      });
    }
  }
  return rows;
}

}  // namespace tarnwick_core_indexer::edges::copresence
