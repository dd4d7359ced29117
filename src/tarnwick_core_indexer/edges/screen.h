// Screen edges: senders of one messaging conversation and guests of one calendar event seen
// on screen during a segment.
#pragma once

#include <expected>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"

namespace tarnwick_core_indexer::edges::screen {

// The "messaged-with" rows followed by the "scheduled-with" rows of one screen file.
[[nodiscard]] std::expected<std::vector<EdgeRow>, EdgeError> screen_rows(const std::vector<Json>& records,
                                                           const EdgeFileContext& context,
                                                           candidates::EdgeResolver& resolver);

// The day a calendar event's "start" names (YYYY-MM-DD… or YYYYMMDD), when it is a valid day.
std::optional<std::string> calendar_start_day(const Json* start);

}  // namespace tarnwick_core_indexer::edges::screen
