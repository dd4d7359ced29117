// The stored (path, modification time) rows a scan compares the journal with: `files` for
// chunks, `edge_files` for edges.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/changed_files.h"
#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

enum class StoredTable { Files, EdgeFiles };

// The table's rows but its marker rows (the entity-search markers of `files`, the schema
// marker of `edge_files`), sorted by path bytes. With a non-empty `today` (%Y%m%d), the rows
// of days before it are not read: each such day is passed over with one seek, so an
// incremental scan of a year-old journal reads today's rows, not the year's.
[[nodiscard]] std::expected<std::vector<StoredFile>, StoreError> read_stored_files(sqlite::Connection& connection,
                                                                                   StoredTable table, std::string_view today);

}  // namespace tarnwick_core_indexer_store::scan
