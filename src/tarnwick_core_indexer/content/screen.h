// A segment's screen analysis (`*/*/*/talents/screen.json`): the narrative and an entity list,
// as one chunk.
#pragma once

#include <span>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// `records` holds the document, or nothing when it was not an object. An object always gives
// a chunk, since the "## Entities" heading is always written. The agent is always "screen".
ProducedChunks render_screen(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
