// Observation edges: the relations an entity's observations record towards other entities.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tarnwick_core_indexer/edges/edge_records.h"
#include "tarnwick_core_indexer/edges/python_values.h"

namespace tarnwick_core_indexer::edges {

// The rows of facets/<facet>/entities/<id>/observations.jsonl, source "observation". Lines
// dropped for want of a target raise `unresolved_names`. Each line stands alone, so
// extraction hands them over one at a time.
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> observation_rows(std::span<const Json> lines,
                                                                              const EdgeFileContext& context,
                                                                              std::uint64_t& unresolved_names);

}  // namespace tarnwick_core_indexer::edges
