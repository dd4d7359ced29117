/*
 * Checks that a failed parameter bind surfaces when the statement runs, not at the bind call, and
 * that the statement can be used again afterwards. Each kind of bind goes through the same round
 * on one table: a failing insert, a count of zero, a good insert, a count of one, then a delete
 * that empties the table for the next kind.
 */
#include "tarnwick_core_indexer_store/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "support/temp_dir.h"

namespace tarnwick_core_indexer_store::sqlite {
namespace {

// The count is read before the reset, which ends the row it belongs to and leaves the statement
// ready for the next call.
std::int64_t count_rows(Connection& db) {
  auto count = db.cached("SELECT count(*) FROM t");
  EXPECT_TRUE(count.has_value());
  EXPECT_EQ((*count)->step(), true);
  const std::int64_t rows = (*count)->column_int(0);
  (*count)->reset();
  return rows;
}

// The index is left to the caller, so one bind serves both the failing call (3) and the good one
// (2).
struct BindCase {
  const char* name;
  std::function<void(Statement&, int)> bind;
};

const BindCase kBinds[] = {
    {"text", [](Statement& s, int i) { s.bind_text(i, "value"); }},
    {"int", [](Statement& s, int i) { s.bind_int(i, 7); }},
    {"double", [](Statement& s, int i) { s.bind_double(i, 0.5); }},
    {"null", [](Statement& s, int i) { s.bind_null(i); }},
};

// A bind that fails is the statement's error: nothing is written with NULL in its place, and the
// next reset starts clean.
TEST(Statement, AFailedBindIsTheStatementsError) {
  tarnwick_test::TempDir dir;
  auto db = Connection::open(dir / "binds.sqlite");
  ASSERT_TRUE(db.has_value()) << db.error().message;
  ASSERT_TRUE(db->exec("CREATE TABLE t(a, b)").has_value());
  for (const auto& c : kBinds) {
    SCOPED_TRACE(c.name);
    auto insert = db->cached("INSERT INTO t VALUES (?1, ?2)");
    ASSERT_TRUE(insert.has_value());
    Statement& statement = **insert;
    statement.bind_int(1, 1);
    c.bind(statement, 3);  // no such parameter
    statement.bind_int(2, 2);  // a later good bind does not hide the failure
    const auto failed = statement.run();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, SQLITE_RANGE);
    EXPECT_EQ(failed.error().message, "column index out of range");
    // Stepping directly after the failed run must not execute the insert with the parameters that
    // did bind.
    EXPECT_FALSE(statement.step().has_value()) << "the failure stays until the statement is reset";
    EXPECT_EQ(count_rows(*db), 0);

    // Asking for the same SQL again must give a statement without the earlier error.
    auto again = db->cached("INSERT INTO t VALUES (?1, ?2)");
    ASSERT_TRUE(again.has_value());
    (*again)->bind_int(1, 1);
    c.bind(**again, 2);
    EXPECT_TRUE((*again)->run().has_value());
    EXPECT_EQ(count_rows(*db), 1);
    ASSERT_TRUE(db->exec("DELETE FROM t").has_value());
  }
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::sqlite
