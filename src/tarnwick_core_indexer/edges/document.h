// Document edges: every two parties of a document seen in a segment.
#pragma once

#include <expected>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges::document {

// The "party-of" rows of one day/stream/segment/talents/documents.json object, handed to
// `rows` as they are made.
[[nodiscard]] std::expected<void, EdgeError> document_rows(const Json& payload, EdgeFileContext& context,
                                                           candidates::EdgeResolver& resolver, RowSink& rows);

}  // namespace tarnwick_core_indexer::edges::document
