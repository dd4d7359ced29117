// Rebuilding every edge row of the journal, all or nothing, on its own connection.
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

struct EdgeRebuildReport {
  std::vector<std::string> warnings;
  std::uint64_t edge_files_processed = 0;
  std::uint64_t edges_indexed = 0;
  std::uint64_t unresolved_names = 0;
  std::uint64_t edge_files_skipped = 0;  // non-zero: the rebuild was rolled back
  std::uint64_t invalid_segment_files = 0;
};

// Throws away every edge row and re-extracts all edge files, all or nothing. `lock` is taken
// where the index is opened (see db::open_index).
[[nodiscard]] std::expected<EdgeRebuildReport, StoreError> rebuild_edges(std::string_view journal,
                                                                         db::IndexerLock* lock = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
