// Where the store keeps each segment's aggregate rows in step with its files: inside the
// transaction of a file of the segment, the segment's rows are replaced by a fresh aggregate.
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

// Which segment paths may hold chunk rows. Deleting a segment's old rows scans the whole
// full-text table (its path column has no index), once per refreshed segment; a segment known
// to hold none skips that delete, which keeps a first index linear. Lives for one operation.
class SegmentRowCensus {
 public:
  // Whether rows under `segment` may exist. The table is read once, at the first question:
  // for an empty table that is one row lookup, otherwise one pass over the table.
  std::expected<bool, StoreError> may_hold_rows(sqlite::Connection& connection, std::string_view segment);
  // Rows were written under `segment` (their transaction may still roll back: they count).
  void wrote(std::string_view segment);

 private:
  std::optional<SegmentSet> paths_;  // every path of segment shape that holds rows
};

struct SegmentRefresh {
  std::vector<std::string> warnings;
  std::optional<std::string> segment;  // the segment rebuilt, to add to the set after commit
};

// "day/stream/segment" of a file inside a segment directory, or nothing.
std::optional<std::string> segment_dir_of(std::string_view rel);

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
