// A segment's document analysis (`*/*/*/talents/documents.json`): one chunk of seven fixed
// sections — overview, parties, key provisions, assets, conditions, important dates, summary.
#pragma once

#include <span>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// `records` holds the document, or nothing. An object always gives exactly one chunk, since
// every section keeps its heading. The agent is always "documents".
ProducedChunks render_documents(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
