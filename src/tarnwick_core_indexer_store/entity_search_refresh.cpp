// The entity-search rows of `chunks`, rebuilt whole when the entity files changed.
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

// Newest rows first: the entity-search rows were inserted after every file indexed before the
// last refresh, so the check usually stops after the few files indexed since.
constexpr const char* kEntityRowExists =
    "SELECT EXISTS(SELECT 1 FROM chunks WHERE agent='entity' AND (path LIKE 'entity_search:%' "
    "OR NOT EXISTS (SELECT 1 FROM files WHERE files.path=chunks.path)) ORDER BY rowid DESC LIMIT 1)";

// A marker row's value, 0 when the row is missing. The newest time may have been stored as
// a real number; it is compared truncated.
std::expected<std::int64_t, sqlite::SqliteError> marker_value(sqlite::Connection& connection, std::string_view marker,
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

std::expected<bool, sqlite::SqliteError> entity_rows_exist(sqlite::Connection& connection) {
  auto query = connection.cached(kEntityRowExists);
  if (!query) return std::unexpected(query.error());
  auto row = (*query)->step();
  if (!row) return std::unexpected(row.error());
  const bool exists = *row && (*query)->column_int(0) != 0;
  (*query)->reset();
  return exists;
}

std::expected<void, sqlite::SqliteError> write_marker(sqlite::Connection& connection, std::string_view marker,
                                                      std::int64_t value) {
  auto statement = connection.cached("REPLACE INTO files(path, mtime) VALUES (?, ?)");
  if (!statement) return std::unexpected(statement.error());
  return (*statement)->bind_text(1, marker).bind_int(2, value).run();
}

std::expected<bool, sqlite::SqliteError> needs_rebuild(sqlite::Connection& connection,
                                                       const entity_search::EntitySearch& built, bool full) {
  if (full) return true;
  auto newest = marker_value(connection, kEntitySearchMtimeMarker, true);
  if (!newest) return std::unexpected(newest.error());
  if (built.newest_mtime > *newest) return true;
  auto count = marker_value(connection, kEntitySearchCountMarker, false);
  if (!count) return std::unexpected(count.error());
  if (static_cast<std::int64_t>(built.entity_files) != *count) return true;
  if (*count < 1) return false;
  auto exists = entity_rows_exist(connection);
  if (!exists) return std::unexpected(exists.error());
  return !*exists;
}

}  // namespace

std::expected<void, sqlite::SqliteError> insert_entity_search_rows(
    sqlite::Connection& connection, const std::vector<entity_search::EntitySearchRow>& rows) {
  auto statement = connection.cached(
      "INSERT INTO chunks(content, path, day, facet, agent, stream, idx, time_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  if (!statement) return std::unexpected(statement.error());
  for (const auto& row : rows) {
    auto done = (*statement)
                    ->bind_text(1, row.content)
                    .bind_text(2, row.path)
                    .bind_text(3, row.day)
                    .bind_text(4, row.facet)
                    .bind_text(5, row.agent)
                    .bind_text(6, row.stream)
                    .bind_int(7, row.idx)
                    .bind_text(8, row.time_bucket)
                    .run();
    if (!done) return done;
  }
  return {};
}

std::expected<void, StoreError> refresh_entity_search(sqlite::Connection& connection, std::string_view journal,
                                                      bool full) {
  auto built = entity_search::build_entity_search(journal);
  if (!built) return std::unexpected(Io{std::move(built.error())});
  auto rebuild = needs_rebuild(connection, *built, full);
  if (!rebuild) return std::unexpected(from_sqlite(rebuild.error()));
  if (!*rebuild) return {};
  auto done = connection.exec(kDeleteEntityRows);
  if (done) done = insert_entity_search_rows(connection, built->rows);
  if (done) done = write_marker(connection, kEntitySearchMtimeMarker, built->newest_mtime);
  if (done) done = write_marker(connection, kEntitySearchCountMarker, static_cast<std::int64_t>(built->entity_files));
  if (!done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

}  // namespace tarnwick_core_indexer_store::scan
