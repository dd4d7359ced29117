// The index database: `journal.sqlite` in the journal's `indexer` directory, its connection
// settings, schema, schema marker row and reset.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::db {

class IndexerLock;

inline constexpr std::string_view kEdgeSchemaMarker = "edges:__schema__";

// The journal's index directory as an absolute path, created (with its parents) when missing.
[[nodiscard]] std::expected<std::string, StoreError> make_index_directory(std::string_view journal);

// Opens (creating when missing) the index with its settings and schema in place. `lock`, when
// given, is the command's indexer lock: it is taken before the database is opened (and kept by
// its owner); a caller that has the index to itself passes none.
[[nodiscard]] std::expected<sqlite::Connection, StoreError> open_index(std::string_view journal,
                                                                       IndexerLock* lock = nullptr);

// Drops and recreates every table of the index in one transaction; `lock` as for open_index.
[[nodiscard]] std::expected<void, StoreError> reset_index(std::string_view journal, IndexerLock* lock = nullptr);

// The schema statements in order, ending with the edge schema marker row. Run inside a transaction.
[[nodiscard]] std::expected<void, StoreError> ensure_schema(sqlite::Connection& connection);

[[nodiscard]] std::expected<void, StoreError> write_edge_schema_marker(sqlite::Connection& connection);

}  // namespace tarnwick_core_indexer_store::db
