// Browser captures (`<day>/<stream>/<segment>/browser_*.jsonl`): one chunk per page start
// (title, where it came from, its text blocks) and one per added or updated text block.
#pragma once

#include <span>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// The agent is always "browser".
ProducedChunks render_browser_records(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
