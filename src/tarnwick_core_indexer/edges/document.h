// Document edges: every two parties of a document seen in a segment.
#pragma once

#include <expected>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges::document {

// The "party-of" rows of one day/stream/segment/talents/documents.json object.
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> document_rows(const Json& payload, const EdgeFileContext& context,
                                                                           candidates::EdgeResolver& resolver);

}  // namespace tarnwick_core_indexer::edges::document
