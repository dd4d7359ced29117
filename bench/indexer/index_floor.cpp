// The floor of a cold index: the chunk rows of an existing index written into a fresh
// database of the same schema and settings, with nothing else to do — no reading, no
// rendering, no bookkeeping rows.
//
//   index_floor SOURCE_DATABASE EMPTY_DIR per-file|per-file-with-files|single
//   → prints "rows=<n> commits=<n> seconds=<s>"
//
// per-file commits once per indexed file of the source (`files` rows, in path order, a file
// without chunks included), as the scan does; per-file-with-files also writes each file's
// `files` row in its transaction, the bookkeeping every per-file commit carries; single
// commits once. A segment's aggregate rows (under the segment path, which has no `files` row)
// go into the transaction of the segment's first file, as the scan writes them.
#include <fmt/core.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/segment_refresh.h"
#include "tarnwick_core_indexer_store/sqlite.h"

namespace {

namespace sqlite = tarnwick_core_indexer_store::sqlite;

struct Row {
  std::string content, day, facet, agent, stream, time_bucket;
  bool has_stream;
  std::int64_t idx;
};

[[noreturn]] void die(const std::string& message) {
  fmt::print(stderr, "index_floor: {}\n", message);
  std::exit(1);
}

template <typename T>
T check(std::expected<T, sqlite::SqliteError> result) {
  if (!result) die(result.error().message);
  return std::move(*result);
}

void check(std::expected<void, sqlite::SqliteError> result) {
  if (!result) die(result.error().message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: index_floor SOURCE_DATABASE EMPTY_DIR per-file|per-file-with-files|single");
  const std::string_view mode = argv[3];
  const bool with_files = mode == "per-file-with-files";
  const bool per_file = mode == "per-file" || with_files;

  auto source = check(sqlite::Connection::open(argv[1]));
  std::vector<std::string> files;
  {
    auto* query = check(source.cached("SELECT path FROM files WHERE path NOT LIKE 'entity_search:%' ORDER BY path"));
    while (check(query->step())) files.emplace_back(query->column_text(0));
  }
  std::map<std::string, std::vector<Row>> rows;
  std::size_t row_count = 0;
  {
    auto* query = check(source.cached(
        "SELECT path, content, day, facet, agent, stream, idx, time_bucket FROM chunks ORDER BY path, idx"));
    while (check(query->step())) {
      rows[std::string(query->column_text(0))].push_back(
          {std::string(query->column_text(1)), std::string(query->column_text(2)), std::string(query->column_text(3)),
           std::string(query->column_text(4)), std::string(query->column_text(5)), std::string(query->column_text(7)),
           query->column_type(5) != SQLITE_NULL, query->column_int(6)});
      ++row_count;
    }
  }

  auto target = tarnwick_core_indexer_store::db::open_index(argv[2]);
  if (!target) die("cannot open the floor database");
  const auto start = std::chrono::steady_clock::now();
  std::size_t commits = 0;
  std::string last_segment;
  auto insert_rows = [&](const std::string& path) {
    const auto found = rows.find(path);
    if (found == rows.end()) return;
    for (const Row& row : found->second) {
      auto* insert = check(target->cached(
          "INSERT INTO chunks(content, path, day, facet, agent, stream, idx, time_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
      insert->bind_text(1, row.content).bind_text(2, path).bind_text(3, row.day).bind_text(4, row.facet);
      insert->bind_text(5, row.agent);
      if (row.has_stream) insert->bind_text(6, row.stream);
      insert->bind_int(7, row.idx).bind_text(8, row.time_bucket);
      check(insert->run());
    }
  };
  auto insert_file = [&](const std::string& path) {
    insert_rows(path);
    const auto segment = tarnwick_core_indexer_store::scan::segment_dir_of(path);
    if (segment && *segment != last_segment) {
      insert_rows(*segment);
      last_segment = *segment;
    }
  };
  if (per_file) {
    for (const std::string& path : files) {
      check(target->exec("BEGIN DEFERRED"));
      insert_file(path);
      if (with_files) {
        auto* record = check(target->cached("REPLACE INTO files(path, mtime) VALUES (?, ?)"));
        check(record->bind_text(1, path).bind_int(2, 1700000000).run());
      }
      check(target->exec("COMMIT"));
      ++commits;
    }
  } else {
    check(target->exec("BEGIN DEFERRED"));
    for (const std::string& path : files) insert_file(path);
    check(target->exec("COMMIT"));
    commits = 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("rows={} commits={} seconds={:.3f}\n", row_count, commits, seconds);
  return 0;
}
