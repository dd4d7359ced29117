#include "index_rows.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_test {

Rows query_rows(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database);
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  Rows rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      row.emplace_back(text == nullptr ? "NULL" : text);
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

void execute_sql(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error == nullptr ? "" : error;
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
}

Rows all_index_rows(const std::string& database) {
  Rows rows;
  for (const char* sql : {"SELECT content, path, day, facet, agent, stream, idx, time_bucket FROM chunks "
                          "ORDER BY path, idx, content",
                          "SELECT path, mtime FROM files ORDER BY path",
                          "SELECT path, mtime FROM edge_files ORDER BY path",
                          "SELECT src, dst, kind, path, ts, weight FROM edges ORDER BY path, src, dst, kind"}) {
    const Rows more = query_rows(database, sql);
    rows.push_back({sql});
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

std::string dump_every_table(const std::string& database) {
  std::string out;
  const Rows tables = query_rows(
      database, "SELECT name, sql FROM sqlite_master WHERE type='table' AND sql IS NOT NULL ORDER BY name");
  for (const auto& table : tables) {
    const std::string& name = table[0];
    std::string values;
    std::string order;
    for (const auto& column : query_rows(database, "PRAGMA table_info(\"" + name + "\")")) {
      values += (values.empty() ? "" : ", ") + ("quote(\"" + column[1] + "\")");
      order += (order.empty() ? "" : ", ") + ("\"" + column[1] + "\"");
    }
    const std::string sql = tarnwick_core_support::ascii::to_upper(table[1]);
    const std::string query = sql.find("WITHOUT ROWID") != std::string::npos
                                  ? "SELECT " + values + " FROM \"" + name + "\" ORDER BY " + order
                                  : "SELECT quote(rowid), " + values + " FROM \"" + name + "\" ORDER BY rowid";
    const Rows rows = query_rows(database, query);
    out += "== " + name + " " + std::to_string(rows.size()) + "\n";
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) out += (i == 0 ? "" : "|") + row[i];
      out += "\n";
    }
  }
  return out;
}

void expect_sound_index(const std::string& database) {
  EXPECT_EQ(query_rows(database, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  EXPECT_NO_THROW(execute_sql(database, "INSERT INTO chunks(chunks) VALUES('integrity-check')"));
  if (query_rows(database, "SELECT count(*) FROM sqlite_master WHERE name='chunk_ranges'") == Rows{{"1"}}) {
    EXPECT_EQ(query_rows(database, "SELECT count(*) FROM chunks"),
              query_rows(database, "SELECT coalesce(sum(row_count), 0) FROM chunk_ranges WHERE path != ''"));
  }
}

}  // namespace tarnwick_test
