#include "tarnwick_core_indexer_store/stored_files.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

using tarnwick_core_support::ascii::iequals;

// SQL's `path LIKE 'entity_search:%'`: ASCII case ignored, and `_` stands for any one byte.
bool is_entity_search_marker(std::string_view path) {
  return path.size() >= 14 && iequals(path.substr(0, 6), "entity") && iequals(path.substr(7, 7), "search:");
}

bool is_marker(StoredTable table, std::string_view path) {
  return table == StoredTable::Files ? is_entity_search_marker(path) : path == db::kEdgeSchemaMarker;
}

// The whole table in one pass, sorted here: cheaper than walking the path index and looking
// up every row.
constexpr const char* kAllFiles = "SELECT path, mtime FROM files";
constexpr const char* kAllEdgeFiles = "SELECT path, mtime FROM edge_files";
// From a path on, in path order, to pass over whole days.
constexpr const char* kFilesFrom = "SELECT path, mtime FROM files WHERE path >= ? ORDER BY path";
constexpr const char* kEdgeFilesFrom = "SELECT path, mtime FROM edge_files WHERE path >= ? ORDER BY path";

std::string_view table_name(StoredTable table) { return table == StoredTable::Files ? "" : "edge file "; }

}  // namespace

std::expected<std::vector<StoredFile>, StoreError> read_stored_files(sqlite::Connection& connection,
                                                                     StoredTable table, std::string_view today) {
  const bool skip_days = !today.empty();
  const char* sql = table == StoredTable::Files ? (skip_days ? kFilesFrom : kAllFiles)
                                                : (skip_days ? kEdgeFilesFrom : kAllEdgeFiles);
  auto query = connection.cached(sql);
  if (!query) return std::unexpected(from_sqlite(query.error()));
  if (skip_days) (*query)->bind_text(1, "");
  std::vector<StoredFile> stored;
  while (true) {
    auto row = (*query)->step();
    if (!row) return std::unexpected(from_sqlite(row.error()));
    if (!*row) break;
    const std::string_view path = (*query)->column_text(0);
    if (skip_days && tarnwick_core_indexer::segment::is_historical_day(path, today)) {
      // Every path of the day starts with "<day>/"; "<day>0" is the first one past them.
      const std::string next = std::string(path.substr(0, path.find('/'))) + "0";
      (*query)->reset();
      (*query)->bind_text(1, next);
      continue;
    }
    if (is_marker(table, path)) continue;
    if ((*query)->column_type(1) != SQLITE_INTEGER) {
      std::string message = fmt::format("stored modification time of {}{} is not an integer", table_name(table), path);
      (*query)->reset();
      return std::unexpected(Sqlite{std::move(message)});
    }
    stored.push_back({std::string(path), (*query)->column_int(1)});
  }
  (*query)->reset();
  if (!skip_days) std::ranges::sort(stored, {}, &StoredFile::path);
  return stored;
}

}  // namespace tarnwick_core_indexer_store::scan
