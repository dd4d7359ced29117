/*
 * Opens a journal's SQLite index at `indexer/journal.sqlite`, making the directory and tables as
 * needed, or empties it. `open_index` and `reset_index` both go through `connect`, which readies
 * the directory, the optional lock and the connection settings, and then do their schema work in
 * one transaction. A reset drops the tables first and then builds them through the same
 * `ensure_schema` as an open. An error returns before the commit.
 */
#include "tarnwick_core_indexer_store/db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer_store/indexer_lock.h"

namespace tarnwick_core_indexer_store::db {
namespace {

using tarnwick_core_indexer::paths::join_path;

// Runs on each open, hence IF NOT EXISTS throughout; the order matters for `edges`, whose indexes
// need the table. In `chunks` only `content` is searchable: UNINDEXED columns are stored but not
// put in the full-text index. `chunk_ranges` is not here because `ChunkWriter::open` makes it.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, mtime INTEGER)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS chunks USING fts5(\n"
    "content,\n"
    "path UNINDEXED,\n"
    "day UNINDEXED,\n"
    "facet UNINDEXED,\n"
    "agent UNINDEXED,\n"
    "stream UNINDEXED,\n"
    "idx UNINDEXED,\n"
    "time_bucket UNINDEXED\n"
    ")",
    "CREATE TABLE IF NOT EXISTS edge_files(path TEXT PRIMARY KEY, mtime INTEGER)",
    "CREATE TABLE IF NOT EXISTS edges(\n"
    "src TEXT NOT NULL,\n"
    "dst TEXT NOT NULL,\n"
    "kind TEXT NOT NULL,\n"
    "directed INTEGER NOT NULL,\n"
    "src_name TEXT,\n"
    "dst_name TEXT,\n"
    "day TEXT,\n"
    "facet TEXT,\n"
    "source TEXT NOT NULL,\n"
    "path TEXT NOT NULL,\n"
    "anchor TEXT,\n"
    "label TEXT,\n"
    "ts INTEGER,\n"
    "weight INTEGER NOT NULL\n"
    ")",
    "CREATE INDEX IF NOT EXISTS edges_path ON edges(path)",
    "CREATE INDEX IF NOT EXISTS idx_edges_src ON edges(src, kind, day)",
    "CREATE INDEX IF NOT EXISTS idx_edges_dst ON edges(dst, kind, day)",
};

// Run before any transaction begins, since SQLite cannot switch to WAL inside one. The timeout
// comes first so that it is already set for the statements after it.
constexpr const char* kSettings = "PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
// The busy timeout above, kept with finer retries (see `Connection::wait_for_locks`).
constexpr std::chrono::milliseconds kBusyTimeout{5000};

// mkdir -p with 0777 (the umask applies).
[[nodiscard]] std::expected<void, StoreError> create_directories(const std::string& dir) {
  struct stat info {};
  // `stat` follows symbolic links, so a link to a directory is accepted as one.
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return std::unexpected(io_error(ENOTDIR));
  }
  const std::size_t slash = dir.find_last_of('/');
  // A missing parent is made first: for "/a/b/indexer" with only "/a" present, "/a/b" is created
  // and then "indexer" in it. A slash at position 0 means the parent is the root, where the
  // recursion ends.
  if (slash != std::string::npos && slash > 0) {
    if (auto parent = create_directories(dir.substr(0, slash)); !parent) return parent;
  }
  // EEXIST is no failure: another process may have made the directory since the `stat`.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(io_error(errno));
  return {};
}

// The journal as an absolute path, so that no part of it can be read as an SQLite URI.
[[nodiscard]] std::expected<std::string, StoreError> absolute_journal(std::string_view journal) {
  if (journal.empty()) return std::unexpected(Io{"empty path"});
  if (journal.front() == '/') return std::string(journal);
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return std::unexpected(io_error(errno));
  return join_path(cwd, journal);
}

// Steps shared by open and reset: the directory, the lock, the connection, its settings.
[[nodiscard]] std::expected<sqlite::Connection, StoreError> connect(std::string_view journal, IndexerLock* lock) {
  auto dir = make_index_directory(journal);
  if (!dir) return std::unexpected(dir.error());
  if (lock != nullptr) {
    if (auto held = lock->hold(*dir); !held) return std::unexpected(held.error());
  }
  auto connection = sqlite::Connection::open(join_path(*dir, "journal.sqlite"));
  if (!connection) return std::unexpected(from_sqlite(connection.error()));
  if (auto set = connection->exec(kSettings); !set) return std::unexpected(from_sqlite(set.error()));
  connection->wait_for_locks(kBusyTimeout);
  return std::move(*connection);
}

std::expected<void, StoreError> exec(sqlite::Connection& connection, const char* sql) {
  if (auto done = connection.exec(sql); !done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

[[nodiscard]] std::expected<void, StoreError> drop_everything(sqlite::Connection& connection) {
  auto count = connection.cached("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
  if (!count) return std::unexpected(from_sqlite(count.error()));
  (*count)->bind_text(1, "chunks");
  auto row = (*count)->step();
  if (!row) return std::unexpected(from_sqlite(row.error()));
  // Read before the reset, and the reset comes before the drops: SQLite refuses to drop a table
  // while a statement on the same connection is still reading.
  const bool has_chunks = *row && (*count)->column_int(0) == 1;
  (*count)->reset();
  if (has_chunks) {
    // Dropping the virtual table also removes the full-text tables behind it, which the other
    // branch has to name one by one.
    if (auto done = exec(connection, "DROP TABLE chunks"); !done) return done;
  } else {
    // The remains of a full-text table whose own entry is gone.
    for (const char* sql : {"DROP TABLE IF EXISTS chunks_config", "DROP TABLE IF EXISTS chunks_docsize",
                            "DROP TABLE IF EXISTS chunks_content", "DROP TABLE IF EXISTS chunks_idx",
                            "DROP TABLE IF EXISTS chunks_data"}) {
      if (auto done = exec(connection, sql); !done) return done;
    }
  }
  // `chunk_ranges` must go with `chunks`: its ranges and mark refer to the old rowids, and new
  // rows numbered from the start again would lie below the old mark.
  for (const char* sql : {"DROP INDEX IF EXISTS edges_path", "DROP INDEX IF EXISTS idx_edges_src",
                          "DROP INDEX IF EXISTS idx_edges_dst", "DROP TABLE IF EXISTS edges",
                          "DROP TABLE IF EXISTS edge_files", "DROP TABLE IF EXISTS files",
                          "DROP TABLE IF EXISTS chunk_ranges"}) {
    if (auto done = exec(connection, sql); !done) return done;
  }
  return {};
}

}  // namespace

std::expected<std::string, StoreError> make_index_directory(std::string_view journal) {
  auto journal_dir = absolute_journal(journal);
  if (!journal_dir) return std::unexpected(journal_dir.error());
  std::string dir = join_path(*journal_dir, "indexer");
  if (auto created = create_directories(dir); !created) return std::unexpected(created.error());
  return dir;
}

// REPLACE on the primary key keeps this a single row however often the index is opened.
std::expected<void, StoreError> write_edge_schema_marker(sqlite::Connection& connection) {
  auto statement = connection.cached("REPLACE INTO edge_files(path, mtime) VALUES (?, ?)");
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  if (auto done = (*statement)->bind_text(1, kEdgeSchemaMarker).bind_int(2, 1).run(); !done) {
    return std::unexpected(from_sqlite(done.error()));
  }
  return {};
}

std::expected<void, StoreError> ensure_schema(sqlite::Connection& connection) {
  for (const char* sql : kSchema) {
    if (auto done = exec(connection, sql); !done) return done;
  }
  // Comes after the loop because it writes to `edge_files`, which the schema creates.
  return write_edge_schema_marker(connection);
}

std::expected<sqlite::Connection, StoreError> open_index(std::string_view journal, IndexerLock* lock) {
  auto connection = connect(journal, lock);
  if (!connection) return connection;
  auto transaction = sqlite::Transaction::begin(*connection);
  if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
  if (auto schema = ensure_schema(*connection); !schema) return std::unexpected(schema.error());
  if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
  return connection;
}

// Dropping and rebuilding share one transaction, so other connections see either the old index or
// the new empty one, not a database without tables. The connection closes on return; a caller that
// wants to write next opens the index anew.
std::expected<void, StoreError> reset_index(std::string_view journal, IndexerLock* lock) {
  auto connection = connect(journal, lock);
  if (!connection) return std::unexpected(connection.error());
  auto transaction = sqlite::Transaction::begin(*connection);
  if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
  if (auto dropped = drop_everything(*connection); !dropped) return dropped;
  if (auto schema = ensure_schema(*connection); !schema) return schema;
  if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
  return {};
}

}  // namespace tarnwick_core_indexer_store::db
