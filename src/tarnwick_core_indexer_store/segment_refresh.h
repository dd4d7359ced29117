// Where the scan keeps each segment's aggregate rows in step with its files.
//
// The aggregate builder is not part of this build yet: these calls keep their place in the
// scan's transactions and do nothing, so that the builder can be dropped in without
// touching the scan.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

using SegmentSet = std::set<std::string, std::less<>>;

struct SegmentRefresh {
  std::vector<std::string> warnings;
  std::optional<std::string> segment;  // the segment rebuilt, to add to the set after commit
};

// "day/stream/segment" of a file inside a segment directory, or nothing.
std::optional<std::string> segment_dir_of(std::string_view rel);

// Rebuilds the aggregate of the segment `rel` lies in, unless `refreshed` already holds it.
std::expected<SegmentRefresh, StoreError> refresh_segment_for_path(sqlite::Connection& connection,
                                                                   std::string_view journal, std::string_view rel,
                                                                   const SegmentSet& refreshed);

// Rebuilds the aggregates of `segments`; their warnings.
std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(sqlite::Connection& connection,
                                                                              std::string_view journal,
                                                                              const SegmentSet& segments);

}  // namespace tarnwick_core_indexer_store::scan
