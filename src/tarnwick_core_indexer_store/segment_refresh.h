// Where the store keeps each segment's aggregate rows in step with its files: inside the
// transaction of a file of the segment, the segment's rows are replaced by a fresh aggregate.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/segment_aggregate.h"
#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

using SegmentSet = std::set<std::string, std::less<>>;

// Which segment paths may hold chunk rows. Deleting a segment's old rows scans the whole
// full-text table (its path column has no index), once per refreshed segment; a segment known
// to hold none skips that delete, which keeps a first index linear. Lives for one operation.
class SegmentRowCensus {
 public:
  // Whether rows under `segment` may exist; asked inside a write transaction. The table is
  // read at the first question (for an empty table one row lookup, otherwise one pass), and
  // read again whenever another connection has committed since, so rows another indexer
  // wrote meanwhile are never missed.
  std::expected<bool, StoreError> may_hold_rows(sqlite::Connection& connection, std::string_view segment);
  // Rows were written under `segment` (their transaction may still roll back: they count).
  void wrote(std::string_view segment);

 private:
  std::expected<void, StoreError> read(sqlite::Connection& connection);

  std::optional<SegmentSet> paths_;  // every path of segment shape that holds rows
  std::int64_t data_version_ = 0;    // the connection's data version when `paths_` was read
};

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

// Replaces the segment's rows inside the caller's transaction; an incomplete aggregate is
// `SegmentAggregateIncomplete`, with the rows untouched.
std::expected<SegmentRefresh, StoreError> store_segment_aggregate(sqlite::Connection& connection, BuiltAggregate&& built,
                                                                  SegmentRowCensus* census = nullptr);

// Rebuilds the aggregate of the segment `rel` lies in, unless `refreshed` already holds it.
std::expected<SegmentRefresh, StoreError> refresh_segment_for_path(sqlite::Connection& connection,
                                                                   std::string_view journal, std::string_view rel,
                                                                   const SegmentSet& refreshed,
                                                                   SegmentRowCensus* census = nullptr);

// Rebuilds the aggregates of `segments`, in order, inside the caller's transaction; their
// warnings. A segment whose talent files cannot all be read stops it with
// `SegmentAggregateIncomplete`, its rows untouched. Without a census every old row is deleted
// by path.
std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(sqlite::Connection& connection,
                                                                              std::string_view journal,
                                                                              const SegmentSet& segments,
                                                                              SegmentRowCensus* census = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
