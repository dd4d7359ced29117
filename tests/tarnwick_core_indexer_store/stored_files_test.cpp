// The stored rows a scan compares the journal with: an incremental scan passes over the rows of
// past days and reads every other row, markers left out, in path order.
#include "tarnwick_core_indexer_store/stored_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_rows.h"
#include "support/temp_dir.h"
#include "tarnwick_core_indexer_store/db.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

// Keeps the order of the rows, so comparing the result also checks the sorting.
std::vector<std::string> paths_of(const std::vector<StoredFile>& stored) {
  std::vector<std::string> paths;
  for (const StoredFile& file : stored) paths.push_back(file.path);
  return paths;
}

TEST(ReadStoredFiles, PastDaysArePassedOverOnlyWhenAskedAndMarkersNever) {
  const tarnwick_test::TempDir dir;
  const std::string journal = dir / "journal";
  auto connection = db::open_index(journal);
  ASSERT_TRUE(connection.has_value());
  const std::string database = journal + "/indexer/journal.sqlite";
  // The names sit on the edges of the rules: seven digits, eight digits followed by "." or "x",
  // the day before today, today itself and later days. The last three all count as markers, so
  // letter case is ignored and any character may stand between "entity" and "search", as "_"
  // allows in a SQL LIKE pattern. They are inserted out of order, so the sorted result cannot come
  // from insertion order.
  const std::vector<std::string> files = {
      "20240101/talents/flow.md", "20240101/a/b/c.md", "20240101.md/x.md", "2024010/x.md", "20240101x/y.md",
      "20240114/talents/flow.md", "20240115/talents/flow.md", "20240116/chat/c1/chat.jsonl", "99999999/x.md",
      "facets/work/events/20240101.jsonl", "ENTITY-SEARCH:__count__", "entity_search:__mtime__", "entityXsearch:y"};
  for (const std::string& path : files) {
    tarnwick_test::execute_sql(database, "INSERT INTO files(path, mtime) VALUES ('" + path + "', 7)");
  }
  // Only the first of these lies under a day directory; the second has its date in the file name.
  tarnwick_test::execute_sql(database, "INSERT INTO edge_files(path, mtime) VALUES ('20240102/s/1/screen.jsonl', 3), "
                                       "('facets/w/events/20240102.jsonl', 4)");

  // With today at 20240115, only paths whose first piece is exactly an eight-digit day before it
  // drop out: 20240101 and 20240114 go, 20240115 stays. Order is by byte, so "2024010/" precedes
  // "20240101" because "/" sorts before "1", and "." sorts before "x".
  const std::vector<std::string> today_on = {"2024010/x.md", "20240101.md/x.md", "20240101x/y.md",
                                             "20240115/talents/flow.md", "20240116/chat/c1/chat.jsonl",
                                             "99999999/x.md", "facets/work/events/20240101.jsonl"};
  auto incremental = read_stored_files(*connection, StoredTable::Files, "20240115");
  ASSERT_TRUE(incremental.has_value());
  EXPECT_EQ(paths_of(*incremental), today_on);

  // An empty today asks for a full scan: the past days return, the markers still do not.
  auto full = read_stored_files(*connection, StoredTable::Files, "");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(paths_of(*full),
            (std::vector<std::string>{"2024010/x.md", "20240101.md/x.md", "20240101/a/b/c.md",
                                      "20240101/talents/flow.md", "20240101x/y.md", "20240114/talents/flow.md",
                                      "20240115/talents/flow.md", "20240116/chat/c1/chat.jsonl", "99999999/x.md",
                                      "facets/work/events/20240101.jsonl"}));
  EXPECT_EQ(full->front().mtime, 7);

  // The same day rule holds for the other table, and its rows do not mix with those of files.
  auto edges = read_stored_files(*connection, StoredTable::EdgeFiles, "20240115");
  ASSERT_TRUE(edges.has_value());
  EXPECT_EQ(paths_of(*edges), (std::vector<std::string>{"facets/w/events/20240102.jsonl"}));
  auto all_edges = read_stored_files(*connection, StoredTable::EdgeFiles, "");
  ASSERT_TRUE(all_edges.has_value());
  EXPECT_EQ(paths_of(*all_edges),
            (std::vector<std::string>{"20240102/s/1/screen.jsonl", "facets/w/events/20240102.jsonl"}));
}

// SQLite keeps 'soon' as text because it does not convert to a number, so the insert succeeds and
// the bad value is only met on reading.
TEST(ReadStoredFiles, ATimeThatIsNoIntegerIsAnError) {
  const tarnwick_test::TempDir dir;
  const std::string journal = dir / "journal";
  auto connection = db::open_index(journal);
  ASSERT_TRUE(connection.has_value());
  tarnwick_test::execute_sql(journal + "/indexer/journal.sqlite",
                             "INSERT INTO files(path, mtime) VALUES ('facets/a.jsonl', 'soon')");
  // The path is under no day directory, so the incremental scan reads the row too and both modes
  // must report it.
  for (const char* today : {"", "20240115"}) {
    auto stored = read_stored_files(*connection, StoredTable::Files, today);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(describe(stored.error()), "stored modification time of facets/a.jsonl is not an integer");
  }
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::scan
