// The floor of a cold index: the chunk rows of an existing index written into a fresh
// database of the same schema and settings, with nothing else to do — no reading, no
// rendering, no bookkeeping rows.
//
//   index_floor SOURCE_DATABASE EMPTY_DIR per-file|single   → prints "rows=<n> commits=<n> seconds=<s>"
//
// per-file commits once per indexed file of the source (`files` rows, in path order, a file
// without chunks included), as the scan does; single commits once.
#include <fmt/core.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tarnwick_core_indexer_store/db.h"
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
  if (argc != 4) die("usage: index_floor SOURCE_DATABASE EMPTY_DIR per-file|single");
  const bool per_file = std::string_view(argv[3]) == "per-file";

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
           query->column_type(5) != 5 /* SQLITE_NULL */, query->column_int(6)});
      ++row_count;
    }
  }

  auto target = tarnwick_core_indexer_store::db::open_index(argv[2]);
  if (!target) die("cannot open the floor database");
  const auto start = std::chrono::steady_clock::now();
  std::size_t commits = 0;
  auto insert_file = [&](const std::string& path) {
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
  if (per_file) {
    for (const std::string& path : files) {
      check(target->exec("BEGIN DEFERRED"));
      insert_file(path);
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
