/*
 * Turns one file's name-and-segments records into edges between entities that share a segment.
 * Each call of add resolves one record and files its position under each of its segments.
 * Afterwards finish walks the stored presences in order, finds their later partners through those
 * per-segment lists, and streams one row per pair to the sink. Both work on presences_ and
 * by_segment_, so every add has to come before finish.
 */
#include "tarnwick_core_indexer/edges/copresence.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "tarnwick_core_indexer/edges/record_access.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges::copresence {
namespace {

using tarnwick_core_support::trim_unicode_white_space;

}  // namespace

// A record without a usable name or segment is skipped without an error; only a failed resolve is
// passed on. The segments are checked before resolving, so a record without any does not count as
// an unresolved name.
std::expected<void, EdgeError> CopresenceEdges::add(const Json& record) {
  const Json* name = member(record, "name");
  if (name == nullptr || !name->is_string()) return {};
  const std::string& written = name->get_ref<const std::string&>();
  if (trim_unicode_white_space(written).empty()) return {};
  const Json* segments = member(record, "segments");
  if (segments == nullptr || !segments->is_array()) return {};
  // The set drops repeats and sorts: "b", "a", "b" becomes a, b. A repeat would list the presence
  // twice under one segment and inflate the weight counted in finish.
  std::set<std::string> kept;
  for (const Json& segment : *segments) {
    if (segment.is_string() && !trim_unicode_white_space(segment.get_ref<const std::string&>()).empty()) {
      kept.insert(segment.get<std::string>());
    }
  }
  if (kept.empty()) return {};
  auto id = resolver_.resolve(context_, written);
  if (!id) return std::unexpected(id.error());
  if (!*id) return {};
  // Taken before the push_back below, so it is the index this presence will get. Positions only
  // grow, which keeps each segment's list ascending for the binary search in finish.
  const std::size_t position = presences_.size();
  for (const std::string& segment : kept) by_segment_[segment].push_back(position);
  presences_.push_back({std::move(**id), std::string(trim_unicode_white_space(written)), {kept.begin(), kept.end()}});
  return {};
}

std::expected<void, EdgeError> CopresenceEdges::finish(RowSink& rows) {
  // For presence i, the later presences it shares a segment with are found through the
  // segments' lists rather than by trying every pair: the work follows the rows.
  std::vector<std::int64_t> shared(presences_.size(), 0);
  // Points into the presences' own segment strings, so presences_ must not change while this runs.
  std::vector<const std::string*> first_shared(presences_.size(), nullptr);
  std::vector<std::size_t> partners;
  std::size_t written = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < presences_.size(); ++i) {
    const Presence& a = presences_[i];
    partners.clear();
    for (const std::string& segment : a.segments) {  // ascending, so the first shared one is the smallest
      const std::vector<std::size_t>& present = by_segment_.at(segment);
      // Starts past i itself, so a pair is met only from its earlier member: for i = 2 the list 0,
      // 2, 5 yields just 5.
      for (auto j = std::upper_bound(present.begin(), present.end(), i); j != present.end(); ++j) {
        if (shared[*j]++ == 0) {
          first_shared[*j] = &segment;
          partners.push_back(*j);
        }
      }
    }
    // Partners were collected segment by segment; sorting restores file order.
    std::ranges::sort(partners);
    for (std::size_t k = 0; k < partners.size(); ++k) {
      const std::size_t j = partners[k];
      const Presence& b = presences_[j];
      // Reading the count also zeroes it for the next i, so this must come before the same-id
      // skip.
      const std::int64_t weight = std::exchange(shared[j], 0);
      if (a.id == b.id) continue;
      EdgeRow row{
          .src = a.id,
          .dst = b.id,
          .kind = "co-present",
          .src_name = EdgeValue::text(a.name),
          .dst_name = EdgeValue::text(b.name),
          .day = context_.day,
          .facet = context_.facet,
          .source = "co-presence",
          .path = context_.rel,
          .anchor = *first_shared[j],
          .label = EdgeValue::text(""),
          .ts = EdgeValue::integer(0),
          .weight = weight,
      };
      const std::uint64_t row_bytes = stored_bytes(row);
      // The sum of bytes never passes the bound, so this unsigned subtraction cannot wrap.
      if (written == bound_.rows || row_bytes > bound_.bytes - bytes) {
        const std::string text_bound =
            written == bound_.rows ? std::string() : fmt::format(", their text at the bound of {} bytes", bound_.bytes);
        context_.warnings.push_back(fmt::format(
            "co-presence edges of {} stop at {} rows{}: the pairs of its presences from {} ({} of {}) on were left out",
            context_.rel, written, text_bound, a.name, i + 1, presences_.size()));
        return {};
      }
      auto added = rows.add(std::move(row));
      if (!added) return added;
      ++written;
      bytes += row_bytes;
    }
  }
  return {};
}

}  // namespace tarnwick_core_indexer::edges::copresence
