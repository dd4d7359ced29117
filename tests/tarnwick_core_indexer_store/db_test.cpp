/*
 * Exercises opening and resetting the index database, and the text that store errors turn into.
 * Each database test builds a journal in its own temporary directory, calls db::open_index or
 * db::reset_index, then reads journal/indexer/journal.sqlite directly with SQL, so it is the state
 * on disk that is checked and not what the store reports about itself. The last test needs no
 * database and compares describe() with fixed strings.
 */
#include <gtest/gtest.h>

#include "index_rows.h"
#include "support/temp_dir.h"
#include "tarnwick_core_indexer_store/db.h"

namespace {

using namespace tarnwick_core_indexer_store;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;
using tarnwick_test::TempDir;

// In LIKE the underscore matches one character, so this leaves out chunks_data and the other
// shadow tables but keeps chunks itself, which has nothing after the s.
const char* kSchemaObjects = "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'chunks_%' ORDER BY name";

TEST(OpenIndex, CreatesDirectorySchemaAndOneMarkerRow) {
  TempDir dir;
  const std::string journal = dir / "journal";
  ASSERT_TRUE(db::open_index(journal).has_value());
  // The second open meets an existing schema and must succeed without adding another marker row.
  ASSERT_TRUE(db::open_index(journal).has_value());
  const std::string database = journal + "/indexer/journal.sqlite";
  EXPECT_EQ(query_rows(database, kSchemaObjects),
            (Rows{{"table", "chunks"},
                  {"table", "edge_files"},
                  {"table", "edges"},
                  {"index", "edges_path"},
                  {"table", "files"},
                  {"index", "idx_edges_dst"},
                  {"index", "idx_edges_src"},
                  {"index", "sqlite_autoindex_edge_files_1"},
                  {"index", "sqlite_autoindex_files_1"}}));
  EXPECT_EQ(query_rows(database, "SELECT path, mtime FROM edge_files"), (Rows{{"edges:__schema__", "1"}}));
  // WAL mode is stored in the database file, so a separate connection sees it.
  EXPECT_EQ(query_rows(database, "PRAGMA journal_mode"), (Rows{{"wal"}}));
}

TEST(OpenIndex, RelativeJournalIsNeverAnSqliteUri) {
  TempDir dir;
  const std::string journal = dir / "file:j?mode=ro";
  ASSERT_TRUE(db::open_index(journal).has_value());
  // Reading through the literal path shows that ? and mode=ro stayed part of the directory name; a
  // database created elsewhere would leave no files table here.
  EXPECT_EQ(query_rows(journal + "/indexer/journal.sqlite", "SELECT count(*) FROM files"), (Rows{{"0"}}));
}

TEST(OpenIndex, Failures) {
  TempDir dir;
  dir.write("plain", "x");
  // A regular file stands where the journal directory should be, hence ENOTDIR, number 20 on
  // Linux.
  auto on_file = db::open_index(dir / "plain");
  ASSERT_FALSE(on_file.has_value());
  EXPECT_EQ(describe(on_file.error()), "Not a directory (os error 20)");
  auto empty = db::open_index("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(describe(empty.error()), "empty path");
}

TEST(ResetIndex, DropsEveryRow) {
  TempDir dir;
  const std::string journal = dir / "journal";
  const std::string database = journal + "/indexer/journal.sqlite";
  ASSERT_TRUE(db::reset_index(journal).has_value());  // a fresh database
  // The edge_files row 'b' stands beside the marker, so the last check can tell a cleared table
  // from an untouched one.
  tarnwick_test::execute_sql(database,
                             "INSERT INTO files VALUES ('a', 1); INSERT INTO chunks(content, path) VALUES ('x', 'a');"
                             "INSERT INTO edge_files VALUES ('b', 2);"
                             "INSERT INTO edges(src, dst, kind, directed, source, path, weight) "
                             "VALUES ('s', 'd', 'k', 1, 'src', 'b', 1);");
  ASSERT_TRUE(db::reset_index(journal).has_value());
  EXPECT_EQ(query_rows(database, "SELECT (SELECT count(*) FROM files), (SELECT count(*) FROM chunks), "
                                 "(SELECT count(*) FROM edges)"),
            (Rows{{"0", "0", "0"}}));
  EXPECT_EQ(query_rows(database, "SELECT path, mtime FROM edge_files"), (Rows{{"edges:__schema__", "1"}}));
}

TEST(ResetIndex, ClearsShadowTablesOfALostFullTextTable) {
  TempDir dir;
  const std::string journal = dir / "journal";
  const std::string database = journal + "/indexer/journal.sqlite";
  // SQLite creates a missing database file but not its directory.
  dir.mkdir("journal/indexer");
  // These are the names FTS5 gives its shadow tables for chunks. Left in place, they would make
  // creating chunks fail because the tables already exist.
  tarnwick_test::execute_sql(database,
                             "CREATE TABLE chunks_data(x); CREATE TABLE chunks_idx(x); CREATE TABLE chunks_content(x);"
                             "CREATE TABLE chunks_docsize(x); CREATE TABLE chunks_config(x);");
  ASSERT_TRUE(db::reset_index(journal).has_value());
  EXPECT_EQ(query_rows(database, "SELECT count(*) FROM chunks"), (Rows{{"0"}}));
}

TEST(StoreError, Messages) {
  // An empty reason list ends the message without a colon, and two reasons are joined by a
  // semicolon. The lone byte 0xff comes out as U+FFFD, the bytes ef bf bd.
  const std::pair<StoreError, const char*> cases[] = {
      {SegmentAggregateIncomplete{"20250101/a/120000_1", {}}, "segment aggregate incomplete for 20250101/a/120000_1"},
      {SegmentAggregateIncomplete{"s", {"x", "y"}}, "segment aggregate incomplete for s: x; y"},
      {Message{"text"}, "text"},
      {JournalPath{tarnwick_core_indexer::paths::JournalPathError::Empty}, "rel must be non-empty"},
      {OutsideJournal{"/x\xff"}, "file is outside journal directory: /x\xef\xbf\xbd"},
      {NonUtf8Path{"a"}, "path is not valid UTF-8: a"},
      {FileNotFound{"/j/a"}, "file not found: /j/a"},
      {io_error(2), "No such file or directory (os error 2)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe(error), text);
}

}  // namespace
