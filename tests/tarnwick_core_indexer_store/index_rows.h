// Reads rows of a journal's index database for assertions.
#pragma once

#include <string>
#include <vector>

namespace tarnwick_test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of `sql` run on `database`, each value as text ("NULL" for SQL NULL).
Rows query_rows(const std::string& database, const std::string& sql);

// `sql` run for its effect on `database`.
void execute_sql(const std::string& database, const std::string& sql);

// Every row a scan leaves in the tables other programs read, rowids left out, in one order.
Rows all_index_rows(const std::string& database);

// Every row of every table of `database`, rowids and the full-text index's own tables
// included, as text: "== <table> <row count>", then one line per row, its values as SQL
// literals joined by "|". fixtures/dump_index.py writes the same text.
std::string dump_every_table(const std::string& database);

// SQLite's and FTS5's integrity checks pass, and the side table accounts for every chunk row.
void expect_sound_index(const std::string& database);

}  // namespace tarnwick_test
