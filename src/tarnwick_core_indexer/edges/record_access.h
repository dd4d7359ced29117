// Small readers shared by the edge extractors: members of JSON records and the pieces of a
// journal-relative path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Appends one row per pair (i, j), i < j, of `items`, in order (0,1), (0,2), … (1,2), ….
template <typename Items, typename MakeRow, typename Rows>
void for_each_pair(const Items& items, Rows& rows, MakeRow make_row) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) rows.push_back(make_row(items[i], items[j]));
  }
}

}  // namespace tarnwick_core_indexer::edges
