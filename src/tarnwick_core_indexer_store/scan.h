// Keeping the index in step with the journal: the incremental scan, the rescan of one
// file and the rebuild of all edges. Each opens its own connection and closes it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/produce.h"
#include "tarnwick_core_indexer_store/chunk_rows.h"
#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

struct ScanReport {
  std::vector<std::string> warnings;
  std::uint64_t files_indexed = 0;
  std::uint64_t files_removed = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t edge_files_processed = 0;
  std::uint64_t edge_files_removed = 0;
  std::uint64_t edges_indexed = 0;
  std::uint64_t edge_files_skipped = 0;
  std::uint64_t entity_documents_built = 0;  // entity-search documents written; none when nothing changed
};

struct EdgeRebuildReport {
  std::vector<std::string> warnings;
  std::uint64_t edge_files_processed = 0;
  std::uint64_t edges_indexed = 0;
  std::uint64_t unresolved_names = 0;
  std::uint64_t edge_files_skipped = 0;  // non-zero: the rebuild was rolled back
  std::uint64_t invalid_segment_files = 0;
};

// Reindexes changed files (by modification time) and removes vanished ones. Unless `full`,
// files of days before `today` (%Y%m%d) are left alone.
std::expected<ScanReport, StoreError> scan_journal(std::string_view journal, bool full, std::string_view today);

// Reindexes one file (absolute, or journal-relative) unconditionally. Nothing when the file
// is of no indexed kind (declined); its warnings otherwise.
std::expected<std::optional<std::vector<std::string>>, StoreError> rescan_file(std::string_view journal,
                                                                               std::string_view file);

// Throws away every edge row and re-extracts all edge files, all or nothing.
std::expected<EdgeRebuildReport, StoreError> rebuild_edges(std::string_view journal);

// Remembers the stream of the last segment looked up, so the files of one segment read its
// marker once per scan rather than once each.
struct StreamLookup {
  std::string segment;
  std::optional<std::string> stream;
  std::optional<std::string> warning;
  bool valid = false;
};

// One file's chunk rows, read and rendered, with the column values they share: all the work
// of indexing a file that needs no database, done before its transaction begins.
struct FileChunks {
  std::vector<tarnwick_core_indexer::content::IndexChunk> chunks;
  std::string day;
  std::string facet;
  std::string agent;
  std::optional<std::string> stream;
  std::string time_bucket;
  std::vector<std::string> warnings;  // content production's, then the stream lookup's
};

// Reads and renders one file; the failure text that skips it ("content read failed for …").
std::expected<FileChunks, std::string> produce_file_chunks(std::string_view journal, std::string_view rel,
                                                           const std::string& absolute, std::uint8_t family,
                                                           StreamLookup* streams = nullptr);

// Inserts the rows into the open transaction; the warnings, or the failure text that skips
// the file ("chunk insert failed for …").
std::expected<std::vector<std::string>, std::string> insert_file_chunks(chunk_rows::ChunkWriter& writer,
                                                                        std::string_view rel, FileChunks&& chunks);

// Both of the above, for a caller that reads inside its transaction.
std::expected<std::vector<std::string>, std::string> index_file_chunks(chunk_rows::ChunkWriter& writer,
                                                                       std::string_view journal, std::string_view rel,
                                                                       const std::string& absolute,
                                                                       std::uint8_t family,
                                                                       StreamLookup* streams = nullptr);

// Whole seconds since the epoch of the file's last modification (links followed), or the
// Io error's text.
std::expected<std::int64_t, std::string> read_mtime(const std::string& path);

}  // namespace tarnwick_core_indexer_store::scan
