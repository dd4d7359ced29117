// Finding every edge-source file of a journal.
#pragma once

#include <expected>

#include "tarnwick_core_indexer/discovery.h"

namespace tarnwick_core_indexer::edges {

// The edge sources' patterns.
discovery::PatternTable edge_source_patterns();

// Every file an edge-source pattern matches, finished (sorted by relative path): root
// patterns under the journal, day-scoped ones under the day root. With `walk_day`, day
// directories it refuses are not entered.
[[nodiscard]] std::expected<discovery::FileMap, discovery::DiscoveryError> discover_edge_files(
    std::string_view journal, const discovery::DayFilter& walk_day = {});

}  // namespace tarnwick_core_indexer::edges
