// Small readers shared by the edge extractors: members of JSON records and the pieces of a
// journal-relative path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_indexer/edges/edge_records.h"
#include "tarnwick_core_indexer/edges/python_values.h"
#include "tarnwick_core_indexer/metadata.h"

namespace tarnwick_core_indexer::edges {

using metadata::path_pieces;

// The member `key` of `object`, or nullptr when `object` is no object or lacks it.
const Json* member(const Json& object, std::string_view key);

// The member as a string after python_strip; the empty text when it is absent or not a string.
std::string stripped_member(const Json& object, std::string_view key);

// The first three pieces joined with "/": day/stream/segment.
std::string segment_anchor(const std::vector<std::string>& pieces);

// The most rows the pairs of one list give. A list of n names gives n(n-1)/2 pairs: a record
// naming a few thousand would give millions of rows, all held before they are stored.
inline constexpr std::size_t kMaxPairRowsPerList = 250'000;

// Appends one row per pair (i, j), i < j, of `items`, in order (0,1), (0,2), … (1,2), …, up to
// `max_rows`; the pairs past it are left out with one warning naming the file.
template <typename Items, typename MakeRow, typename Rows>
void for_each_pair(const Items& items, Rows& rows, MakeRow make_row, EdgeFileContext& context,
                   std::size_t max_rows = kMaxPairRowsPerList) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (written == max_rows) {
        const std::size_t pairs = items.size() * (items.size() - 1) / 2;
        context.warnings.push_back(
            fmt::format("{} edges of {} stop at {} rows for one list of {} names: {} of its {} pairs were left out",
                        rows.back().kind, context.rel, max_rows, items.size(), pairs - max_rows, pairs));
        return;
      }
      rows.push_back(make_row(items[i], items[j]));
      ++written;
    }
  }
}

}  // namespace tarnwick_core_indexer::edges
