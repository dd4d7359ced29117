// Relationship edges, per edge-source file, in `edges` and `edge_files`: the scan's edge
// phase, the rebuild's extraction and the rescan of one edge file.
//
// Everything here runs inside a transaction its caller opened; nothing here begins or
// commits one. An `edge_files` row is only ever written together with the complete set of
// that file's `edges` rows.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/candidates.h"
#include "tarnwick_core_indexer_store/rebuild_edges.h"
#include "tarnwick_core_indexer_store/scan.h"
#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

using tarnwick_core_indexer::edges::candidates::EdgeResolver;

struct EdgeFileOutcome {
  std::vector<std::string> warnings;
  std::uint64_t edges_inserted = 0;
  std::uint64_t unresolved_names = 0;
  bool skipped = false;          // nothing of the file may stay: the caller undoes this step
  bool invalid_segment = false;  // refused unread; nothing written, accepted as current
};

// Extracts one file's edges and inserts them. Never fails: a failure is a skipped outcome.
EdgeFileOutcome index_file_edges(sqlite::Connection& connection, std::string_view journal, std::string_view rel,
                                 const std::string& absolute, EdgeResolver& resolver);

// The file's edge rows and its `edge_files` row (never the schema marker row).
[[nodiscard]] std::expected<void, sqlite::SqliteError> delete_edge_file_rows(sqlite::Connection& connection, std::string_view rel);
[[nodiscard]] std::expected<void, sqlite::SqliteError> record_edge_file_mtime(sqlite::Connection& connection, std::string_view rel,
                                                                              std::int64_t mtime);

// The scan's edge phase over the edge files the scan `discovered`: replaces the edges of
// changed edge files, each in its own savepoint, and deletes those of vanished ones. Unless
// `full`, days before `today` are left alone. Counts into the edge fields of `report` and
// appends to its warnings.
[[nodiscard]] std::expected<void, StoreError> scan_edge_phase(sqlite::Connection& connection, std::string_view journal,
                                                              tarnwick_core_indexer::discovery::FileMap discovered, bool full,
                                                              std::string_view today, ScanReport& report);

// Re-extracts every edge file of the journal into the emptied edge tables (the rebuild's
// transaction is the caller's).
[[nodiscard]] std::expected<EdgeRebuildReport, StoreError> extract_all_edge_files(sqlite::Connection& connection,
                                                                                  std::string_view journal);

// Replaces the edges of one edge-source file (the rescan's transaction is the caller's),
// appending its warnings to `warnings`. A skipped extraction fails the rescan with every
// warning collected so far.
[[nodiscard]] std::expected<void, StoreError> rescan_edge_file(sqlite::Connection& connection, std::string_view journal,
                                                               std::string_view rel, const std::string& absolute,
                                                               std::int64_t mtime, std::vector<std::string>& warnings);

}  // namespace tarnwick_core_indexer_store::scan
