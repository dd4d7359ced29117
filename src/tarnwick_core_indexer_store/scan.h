// The incremental scan of a whole journal, keeping the index in step with it. It opens its
// own connection and closes it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::db {
class IndexerLock;
}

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

// Reindexes changed files (by modification time) and removes vanished ones. Unless `full`,
// files of days before `today` (%Y%m%d) are left alone. `lock` is taken where the index is
// opened (see db::open_index).
[[nodiscard]] std::expected<ScanReport, StoreError> scan_journal(std::string_view journal, bool full, std::string_view today,
                                                                 db::IndexerLock* lock = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
