// Co-presence edges: entities present in at least one common segment of a facet.
#pragma once

#include <expected>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges::copresence {

// The "co-present" rows of one entity-presence file ("name", "segments" records).
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> copresence_rows(const std::vector<Json>& records,
                                                               const EdgeFileContext& context,
                                                               candidates::EdgeResolver& resolver);

}  // namespace tarnwick_core_indexer::edges::copresence
