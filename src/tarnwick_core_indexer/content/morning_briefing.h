// The day's morning briefing (`<day>/talents/morning_briefing.json`): one chunk holding the
// coverage preamble as a quote and five headed sections, each "Nothing to report." when empty.
#pragma once

#include <span>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// `records` holds the document, or nothing when it was not an object. The agent is always
// "morning_briefing".
ProducedChunks render_morning_briefing(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
