// The derived rows the scan maintains besides chunks: relationship edges (per edge-source
// file, in `edges` and `edge_files`) and entity-search documents.
//
// Edge extraction and the entity-search builder are not part of this build yet. These calls
// hold their place in the scan's transactions and change nothing, so that the extraction can
// be dropped in without touching the scan: in particular they write no `edge_files` rows,
// which would mark files as current before their edges were ever extracted.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

struct EdgePhaseResult {
  std::vector<std::string> warnings;
  std::uint64_t edge_files_processed = 0;
  std::uint64_t edge_files_removed = 0;
  std::uint64_t edges_indexed = 0;
  std::uint64_t edge_files_skipped = 0;
};

// The scan's edge phase, inside the scan's edge transaction.
std::expected<EdgePhaseResult, StoreError> scan_edge_phase(sqlite::Connection& connection, std::string_view journal,
                                                           bool full, std::string_view today);

// The scan's entity-search refresh, inside its own transaction.
std::expected<void, StoreError> refresh_entity_search(sqlite::Connection& connection, std::string_view journal,
                                                      bool full);

struct EdgeRebuildCounts {
  std::vector<std::string> warnings;
  std::uint64_t edge_files_processed = 0;
  std::uint64_t edges_indexed = 0;
  std::uint64_t unresolved_names = 0;
  std::uint64_t edge_files_skipped = 0;
  std::uint64_t invalid_segment_files = 0;
};

// Re-extracts every edge file of the journal into the emptied edge tables (the rebuild's
// transaction is the caller's).
std::expected<EdgeRebuildCounts, StoreError> extract_all_edge_files(sqlite::Connection& connection,
                                                                    std::string_view journal);

// Replaces the edges of one edge-source file (the rescan's transaction is the caller's);
// its warnings, or the failure of the rescan.
std::expected<std::vector<std::string>, StoreError> rescan_edge_file(sqlite::Connection& connection,
                                                                     std::string_view journal, std::string_view rel,
                                                                     const std::string& absolute, std::int64_t mtime);

}  // namespace tarnwick_core_indexer_store::scan
