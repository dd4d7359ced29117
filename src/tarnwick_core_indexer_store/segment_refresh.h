// Where the store keeps each segment's aggregate rows in step with its files: inside the
// transaction of a file of the segment, the segment's rows are replaced by a fresh aggregate.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/segment_aggregate.h"
#include "tarnwick_core_indexer_store/chunk_rows.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

using SegmentSet = std::set<std::string, std::less<>>;

struct SegmentRefresh {
  std::vector<std::string> warnings;
  std::optional<std::string> segment;  // the segment rebuilt, to add to the set after commit
};

// A segment's aggregate, built from its talent files before the transaction that stores it.
struct BuiltAggregate {
  std::string segment;
  tarnwick_core_indexer::segment_aggregate::SegmentAggregate aggregate;
};

// "day/stream/segment" of a file inside a segment directory, or nothing.
std::optional<std::string> segment_dir_of(std::string_view rel);

// The aggregate of the segment `rel` lies in, unless `refreshed` already holds it. No database.
std::optional<BuiltAggregate> build_segment_for_path(std::string_view journal, std::string_view rel,
                                                     const SegmentSet& refreshed);

// Replaces the segment's rows inside the writer's transaction; an incomplete aggregate is
// `SegmentAggregateIncomplete`, with the rows untouched.
[[nodiscard]] std::expected<SegmentRefresh, StoreError> store_segment_aggregate(chunk_rows::ChunkWriter& writer,
                                                                                BuiltAggregate&& built);

// Rebuilds the aggregates of `segments`, in order, inside the writer's transaction; their
// warnings. A segment whose talent files cannot all be read stops it with
// `SegmentAggregateIncomplete`, its rows untouched.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(chunk_rows::ChunkWriter& writer,
                                                                                            std::string_view journal,
                                                                                            const SegmentSet& segments);

}  // namespace tarnwick_core_indexer_store::scan
