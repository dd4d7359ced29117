// The entity-search documents the scan keeps in `chunks` (rows of agent "entity"), bookkept
// by two marker rows in `files`. Runs inside a transaction its caller opened.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/entity_search.h"
#include "tarnwick_core_indexer_store/chunk_rows.h"
#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::scan {

inline constexpr std::string_view kEntitySearchMtimeMarker = "entity_search:__mtime__";
inline constexpr std::string_view kEntitySearchCountMarker = "entity_search:__count__";

// Rebuilds the entity-search rows when the marker rows show a change or, when `full`, when
// the documents differ from the stored rows or rows not written here may be stray entity
// rows; the number of search documents written (none when nothing changed).
[[nodiscard]] std::expected<std::uint64_t, StoreError> refresh_entity_search(sqlite::Connection& connection,
                                                                             std::string_view journal, bool full);

// The entity files as `refresh_entity_search` first looks at them: their census for an
// incremental scan, their documents for a full one. No database: a scan takes it on another
// thread while it walks the journal.
using EntityFilesLook = std::expected<tarnwick_core_indexer::entity_search::EntitySearch, std::string>;
[[nodiscard]] EntityFilesLook look_at_entity_files(std::string_view journal, bool full);

// `refresh_entity_search` from that first look, taken earlier in the same scan. A file that
// changes after it is seen by the next scan: the marker rows only ever record what was read.
// The documents' warnings, when they were built, go to `warnings`.
[[nodiscard]] std::expected<std::uint64_t, StoreError> refresh_entity_search(sqlite::Connection& connection,
                                                                             std::string_view journal, bool full,
                                                                             EntityFilesLook&& first_look,
                                                                             std::vector<std::string>* warnings = nullptr);

[[nodiscard]] std::expected<void, sqlite::SqliteError> insert_entity_search_rows(
    chunk_rows::ChunkWriter& writer, const std::vector<tarnwick_core_indexer::entity_search::EntitySearchRow>& rows);

}  // namespace tarnwick_core_indexer_store::scan
