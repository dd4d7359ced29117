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
// stands alone, so extraction hands them over one at a time; the rows go to `rows` as they
// are made.
[[nodiscard]] std::expected<void, EdgeError> activity_rows(std::span<const Json> lines, EdgeFileContext& context,
                                                           RowSink& rows);

// One row per owner → counterparty element of `items` (an array, else nothing).
[[nodiscard]] std::expected<void, EdgeError> counterparty_rows(const Json* items, const EdgeFileContext& context,
                                                               std::string_view kind, std::string_view source,
                                                               std::string_view anchor, std::int64_t ts,
                                                               RowSink& rows);

}  // namespace tarnwick_core_indexer::edges::activity
