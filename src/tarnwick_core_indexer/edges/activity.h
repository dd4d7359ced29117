// Activity edges: attendance, commitments, closures, decisions and stated relations of the
// activities a facet records.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_records.h"
#include "tarnwick_core_indexer/edges/python_values.h"

namespace tarnwick_core_indexer::edges::activity {

// The rows of lines of a facets/<facet>/activities/*.jsonl file, line by line. Each line
// stands alone, so extraction hands them over one at a time.
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> activity_rows(std::span<const Json> lines,
                                                                           const EdgeFileContext& context);

// One row per owner → counterparty element of `items` (an array, else nothing).
[[nodiscard]] std::expected<void, EdgeError> counterparty_rows(const Json* items, const EdgeFileContext& context,
                                                               std::string_view kind, std::string_view source,
                                                               std::string_view anchor, std::int64_t ts,
                                                               std::vector<EdgeRow>& rows);

}  // namespace tarnwick_core_indexer::edges::activity
