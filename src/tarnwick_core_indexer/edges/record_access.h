// Small readers shared by the edge extractors: members of JSON records and the pieces of a
// journal-relative path.
#pragma once

#include <cstddef>
#include <expected>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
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
// naming a few thousand would give millions of rows.
inline constexpr std::size_t kMaxPairRowsPerList = 250'000;

// Hands one row per pair (a, b) of `items`, a before b, in order (0,1), (0,2), … (1,2), …, to
// `rows`, up to `max_rows`; the pairs past it are left out with one warning naming the file.
// `items` is any sized forward range; `rows` is a vector of rows or a RowSink, whose failure
// ends the walk and is returned.
template <std::ranges::forward_range Items, typename MakeRow, typename Rows>
[[nodiscard]] std::expected<void, EdgeError> for_each_pair(const Items& items, Rows& rows, MakeRow make_row,
                                                           EdgeFileContext& context,
                                                           std::size_t max_rows = kMaxPairRowsPerList) {
  std::size_t written = 0;
  for (auto a = std::ranges::begin(items); a != std::ranges::end(items); ++a) {
    for (auto b = std::next(a); b != std::ranges::end(items); ++b) {
      EdgeRow row = make_row(*a, *b);
      if (written == max_rows) {
        const auto names = static_cast<std::size_t>(std::ranges::distance(items));
        const std::size_t pairs = names * (names - 1) / 2;
        context.warnings.push_back(
            fmt::format("{} edges of {} stop at {} rows for one list of {} names: {} of its {} pairs were left out",
                        row.kind, context.rel, max_rows, names, pairs - max_rows, pairs));
        return {};
      }
      if constexpr (std::is_base_of_v<RowSink, Rows>) {
        if (auto added = rows.add(std::move(row)); !added) return added;
      } else {
        rows.push_back(std::move(row));
      }
      ++written;
    }
  }
  return {};
}

}  // namespace tarnwick_core_indexer::edges
