// The entity-search rows of `chunks`, rebuilt whole when the entity files changed. A full
// scan builds the documents and compares them with the stored ones, so that one with nothing
// changed writes none.
#include "tarnwick_core_indexer_store/entity_search_refresh.h"

#include <cmath>

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace entity_search = tarnwick_core_indexer::entity_search;

// Entity-search rows, and leftovers of older layouts, are recognised by their path; rows of
// agent "entity" only when no indexed file owns them, since an ordinary journal file whose
// agent happens to be "entity" (a talent file entity.md) keeps its chunks. One pass over the
// full-text table deletes all three kinds.
constexpr const char* kDeleteEntityRows =
    "DELETE FROM chunks WHERE path LIKE 'entity_search:%' OR path LIKE 'entities/%/entity.json' "
    "OR (agent='entity' AND NOT EXISTS (SELECT 1 FROM files WHERE files.path=chunks.path))";
// Their ranges in the side table go with them: those of the first two kinds by path, and those
// of a path no file owns once none of their rows is left (the third kind's).
constexpr const char* kForgetEntityRanges =
    "DELETE FROM chunk_ranges WHERE path LIKE 'entity_search:%' OR path LIKE 'entities/%/entity.json' "
    "OR (path != '' AND NOT EXISTS (SELECT 1 FROM files WHERE files.path=chunk_ranges.path) "
    "AND NOT EXISTS (SELECT 1 FROM chunks WHERE chunks.rowid BETWEEN chunk_ranges.first_rowid AND "
    "chunk_ranges.last_rowid AND chunks.path=chunk_ranges.path))";

// Newest rows first: the entity-search rows were inserted after every file indexed before the
// last refresh, so the check usually stops after the few files indexed since.
constexpr const char* kEntityRowExists =
    "SELECT EXISTS(SELECT 1 FROM chunks WHERE agent='entity' AND (path LIKE 'entity_search:%' "
    "OR NOT EXISTS (SELECT 1 FROM files WHERE files.path=chunks.path)) ORDER BY rowid DESC LIMIT 1)";

// A marker row's value, 0 when the row is missing. The newest time may have been stored as
// a real number; it is compared truncated.
[[nodiscard]] std::expected<std::int64_t, sqlite::SqliteError> marker_value(sqlite::Connection& connection, std::string_view marker,
                                                                            bool read_as_real) {
  auto query = connection.cached("SELECT mtime FROM files WHERE path=?");
  if (!query) return std::unexpected(query.error());
  (*query)->bind_text(1, marker);
  auto row = (*query)->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return 0;
  const std::int64_t value = read_as_real ? static_cast<std::int64_t>(std::trunc((*query)->column_double(0)))
                                          : (*query)->column_int(0);
  (*query)->reset();
  return value;
}

// The rows of one recorded entity-search document, when the side table knows of any, found by
// rowid: enough to know some exist without the pass over the table that the query above may
// make.
constexpr const char* kRecordedEntityRows =
    "SELECT first_rowid, last_rowid FROM chunk_ranges WHERE path >= 'entity_search:' AND path < 'entity_search;' "
    "LIMIT 1";
constexpr const char* kEntityRowIn = "SELECT EXISTS(SELECT 1 FROM chunks WHERE rowid BETWEEN ? AND ? AND agent='entity')";

bool recorded_entity_rows_exist(sqlite::Connection& connection) {
  auto range = connection.cached(kRecordedEntityRows);
  if (!range) return false;  // no side table yet
  auto row = (*range)->step();
  if (!row || !*row) {
    (*range)->reset();
    return false;
  }
  const std::int64_t first = (*range)->column_int(0);
  const std::int64_t last = (*range)->column_int(1);
  (*range)->reset();
  auto query = connection.cached(kEntityRowIn);
  if (!query) return false;
  auto found = (*query)->bind_int(1, first).bind_int(2, last).step();
  const bool exists = found && *found && (*query)->column_int(0) != 0;
  (*query)->reset();
  return exists;
}

[[nodiscard]] std::expected<bool, sqlite::SqliteError> entity_rows_exist(sqlite::Connection& connection) {
  if (recorded_entity_rows_exist(connection)) return true;
  auto query = connection.cached(kEntityRowExists);
  if (!query) return std::unexpected(query.error());
  auto row = (*query)->step();
  if (!row) return std::unexpected(row.error());
  const bool exists = *row && (*query)->column_int(0) != 0;
  (*query)->reset();
  return exists;
}

[[nodiscard]] std::expected<void, sqlite::SqliteError> write_marker(sqlite::Connection& connection, std::string_view marker,
                                                                    std::int64_t value) {
  auto statement = connection.cached("REPLACE INTO files(path, mtime) VALUES (?, ?)");
  if (!statement) return std::unexpected(statement.error());
  return (*statement)->bind_text(1, marker).bind_int(2, value).run();
}

// Decided from the files' count and times alone (`census`), before any document is built.
[[nodiscard]] std::expected<bool, sqlite::SqliteError> needs_rebuild(sqlite::Connection& connection,
                                                                     const entity_search::EntitySearch& census, bool full) {
  if (full) return true;
  auto newest = marker_value(connection, kEntitySearchMtimeMarker, true);
  if (!newest) return std::unexpected(newest.error());
  if (census.newest_mtime > *newest) return true;
  auto count = marker_value(connection, kEntitySearchCountMarker, false);
  if (!count) return std::unexpected(count.error());
  if (static_cast<std::int64_t>(census.entity_files) != *count) return true;
  if (*count < 1) return false;
  auto exists = entity_rows_exist(connection);
  if (!exists) return std::unexpected(exists.error());
  return !*exists;
}

// Whether the stored documents are exactly `rows`, read through the side table; a full scan
// with nothing changed then leaves them in place instead of sweeping the whole table.
[[nodiscard]] std::expected<bool, StoreError> documents_unchanged(chunk_rows::ChunkWriter& writer,
                                                                  const std::vector<entity_search::EntitySearchRow>& rows) {
  auto stored = writer.recorded_rows("entity_search:");
  if (!stored) return std::unexpected(stored.error());
  if (!*stored || (*stored)->size() != rows.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!chunk_rows::same_row((**stored)[i], chunk_rows::chunk_row_of(rows[i]))) return false;
  }
  return true;
}

[[nodiscard]] std::expected<void, sqlite::SqliteError> write_markers(sqlite::Connection& connection,
                                                                     const entity_search::EntitySearch& built) {
  if (auto done = write_marker(connection, kEntitySearchMtimeMarker, built.newest_mtime); !done) return done;
  return write_marker(connection, kEntitySearchCountMarker, static_cast<std::int64_t>(built.entity_files));
}

}  // namespace

std::expected<void, sqlite::SqliteError> insert_entity_search_rows(
    chunk_rows::ChunkWriter& writer, const std::vector<entity_search::EntitySearchRow>& rows) {
  for (const auto& row : rows) {
    const chunk_rows::ChunkRow chunk = chunk_rows::chunk_row_of(row);
    if (auto done = writer.insert(chunk); !done) return done;
  }
  return {};
}

EntityFilesLook look_at_entity_files(std::string_view journal, bool full) {
  return full ? entity_search::build_entity_search(journal) : entity_search::entity_file_census(journal);
}

std::expected<std::uint64_t, StoreError> refresh_entity_search(sqlite::Connection& connection,
                                                               std::string_view journal, bool full) {
  return refresh_entity_search(connection, journal, full, look_at_entity_files(journal, full));
}

std::expected<std::uint64_t, StoreError> refresh_entity_search(sqlite::Connection& connection,
                                                               std::string_view journal, bool full,
                                                               EntityFilesLook&& first_look,
                                                               std::vector<std::string>* warnings) {
  if (!first_look) return std::unexpected(Io{std::move(first_look.error())});
  // An incremental scan first asks whether anything changed, from the files' times alone;
  // reading and rendering thousands of entity files is most of a scan that finds nothing.
  auto built = std::move(first_look);
  if (!full) {
    auto rebuild = needs_rebuild(connection, *built, full);
    if (!rebuild) return std::unexpected(from_sqlite(rebuild.error()));
    if (!*rebuild) return 0;
    built = entity_search::build_entity_search(journal);
    if (!built) return std::unexpected(Io{std::move(built.error())});
  }
  if (warnings != nullptr) {
    warnings->insert(warnings->end(), std::make_move_iterator(built->warnings.begin()),
                     std::make_move_iterator(built->warnings.end()));
  }
  auto rebuild = needs_rebuild(connection, *built, full);
  if (!rebuild) return std::unexpected(from_sqlite(rebuild.error()));
  if (!*rebuild) return 0;
  auto writer = chunk_rows::ChunkWriter::open(connection);
  if (!writer) return std::unexpected(writer.error());
  if (full) {
    auto unchanged = documents_unchanged(*writer, built->rows);
    if (!unchanged) return std::unexpected(unchanged.error());
    if (*unchanged) {
      if (auto done = write_markers(connection, *built); !done) return std::unexpected(from_sqlite(done.error()));
      if (auto finished = writer->finish(); !finished) return std::unexpected(finished.error());
      return 0;
    }
  }
  if (auto removed = writer->remove_where(kDeleteEntityRows, kForgetEntityRanges); !removed) {
    return std::unexpected(removed.error());
  }
  auto done = insert_entity_search_rows(*writer, built->rows);
  if (done) done = write_markers(connection, *built);
  if (!done) return std::unexpected(from_sqlite(done.error()));
  if (auto finished = writer->finish(); !finished) return std::unexpected(finished.error());
  return built->rows.size();
}

}  // namespace tarnwick_core_indexer_store::scan
