// Reindexing one named file, unconditionally, on its own connection.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::db {
class IndexerLock;
}

namespace tarnwick_core_indexer_store::scan {

// Reindexes one file (absolute, or journal-relative) unconditionally. Nothing when the file
// is of no indexed kind (declined); its warnings otherwise. The index is opened, and `lock`
// taken, only once the file is known to be of an indexed kind and found: a file declined or
// not found leaves the journal as it was (a relative one declined is not even looked at).
[[nodiscard]] std::expected<std::optional<std::vector<std::string>>, StoreError> rescan_file(
    std::string_view journal, std::string_view file, db::IndexerLock* lock = nullptr);

}  // namespace tarnwick_core_indexer_store::scan
