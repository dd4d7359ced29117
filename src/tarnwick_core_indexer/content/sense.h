// A segment's sense analysis (`*/*/*/talents/sense.json`): what kind of moment it was, a
// summary, the entities and facets involved and, in a meeting, its speakers; one chunk.
#pragma once

#include <span>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// `records` holds the document, or nothing. The agent is always "sense".
ProducedChunks render_sense(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
