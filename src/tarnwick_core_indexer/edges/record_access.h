// Small readers shared by the edge extractors: members of JSON records and the pieces of a
// journal-relative path.
#pragma once

#include <cstddef>
#include <cstdint>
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
#include "tarnwick_core_indexer/row_bound.h"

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

// Where one list of pair rows stops: at `rows` rows, or before the row that would take the
// bytes its rows store (stored_bytes) past `bytes`, whichever comes first. Long names make
// the bytes come first: 250,000 rows of two 4 KiB names would store 4 GB.
struct PairBound {
  std::size_t rows = kMaxPairRowsPerList;
  std::uint64_t bytes = row_bound::kMaxListBytes;

  PairBound(std::size_t max_rows = kMaxPairRowsPerList, std::uint64_t max_bytes = row_bound::kMaxListBytes)
      : rows(max_rows), bytes(max_bytes) {}
};

// The warning of a list of `names` names whose pairs stopped after `written` rows.
std::string pairs_left_out(const EdgeFileContext& context, std::string_view kind, const PairBound& bound,
                           std::size_t written, std::size_t names);

// Hands one row per pair (a, b) of `items`, a before b, in order (0,1), (0,2), … (1,2), …, to
// `rows`, up to `bound`; the pairs past it are left out with one warning naming the file.
// `items` is any sized forward range; `rows` is a vector of rows or a RowSink, whose failure
// ends the walk and is returned.
template <std::ranges::forward_range Items, typename MakeRow, typename Rows>
[[nodiscard]] std::expected<void, EdgeError> for_each_pair(const Items& items, Rows& rows, MakeRow make_row,
                                                           EdgeFileContext& context, const PairBound& bound = {}) {
  std::size_t written = 0;
  std::uint64_t bytes = 0;
  for (auto a = std::ranges::begin(items); a != std::ranges::end(items); ++a) {
    for (auto b = std::next(a); b != std::ranges::end(items); ++b) {
      EdgeRow row = make_row(*a, *b);
      const std::uint64_t row_bytes = stored_bytes(row);
      if (written == bound.rows || row_bytes > bound.bytes - bytes) {
        const auto names = static_cast<std::size_t>(std::ranges::distance(items));
        context.warnings.push_back(pairs_left_out(context, row.kind, bound, written, names));
        return {};
      }
      if constexpr (std::is_base_of_v<RowSink, Rows>) {
        if (auto added = rows.add(std::move(row)); !added) return added;
      } else {
        rows.push_back(std::move(row));
      }
      ++written;
      bytes += row_bytes;
    }
  }
  return {};
}

}  // namespace tarnwick_core_indexer::edges
