// Writing and removing chunk rows, with a side table that says where each path's rows lie.
//
// `chunks` is a full-text table whose `path` column has no index, so "DELETE FROM chunks WHERE
// path = ?" reads every row of the table, and a changed file in a year-old journal would cost
// far more than in a new one. The side table `chunk_ranges` records, in the same transaction
// as the rows, the rowid ranges each path's rows were given. Removing a path's rows then visits
// those rowids only, and keeps any row there that no longer carries the path.
//
// The side table describes every row up to a high-water mark (the table's top rowid when our
// last transaction ended). Rows another program appended since lie above it and are adopted
// when a transaction begins; a path whose recorded rows were changed behind our back (fewer
// rows found than recorded) is removed the slow way as well. An index from before the side
// table has no mark: its first write adopts every row, once. Adopted rows also leave a note
// that stays until the next sweep of the whole table: until then the side table cannot say
// that no stray row lies elsewhere.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer_store/sqlite.h"
#include "tarnwick_core_indexer_store/store_error.h"

namespace tarnwick_core_indexer_store::chunk_rows {

inline constexpr const char* kCreateSideTable =
    "CREATE TABLE IF NOT EXISTS chunk_ranges(path TEXT NOT NULL, first_rowid INTEGER NOT NULL, "
    "last_rowid INTEGER NOT NULL, row_count INTEGER NOT NULL, PRIMARY KEY(path, first_rowid)) WITHOUT ROWID";

struct ChunkRow {
  std::string_view content;
  std::string_view path;
  std::string_view day;
  std::string_view facet;
  std::string_view agent;
  std::optional<std::string_view> stream;  // SQL NULL when absent
  std::int64_t idx = 0;
  std::string_view time_bucket;
};

// The row of a record that names its columns the table's way (a segment aggregate's row, an
// entity-search document).
template <typename Record>
ChunkRow chunk_row_of(const Record& record) {
  return ChunkRow{.content = record.content,
                  .path = record.path,
                  .day = record.day,
                  .facet = record.facet,
                  .agent = record.agent,
                  .stream = record.stream,
                  .idx = record.idx,
                  .time_bucket = record.time_bucket};
}

// A row as stored; `as_written` when its columns have the types this writer gives them.
struct StoredRow {
  std::int64_t rowid = 0;
  std::string content;
  std::string path;
  std::string day;
  std::string facet;
  std::string agent;
  std::optional<std::string> stream;
  std::int64_t idx = 0;
  std::string time_bucket;
  bool as_written = true;
};

bool same_row(const StoredRow& stored, const ChunkRow& row);

// One write transaction's changes to `chunks`. Open it right after BEGIN and finish it right
// before COMMIT; the transaction holds the write lock from its start, so no other process
// writes in between.
class ChunkWriter {
  struct Range {
    std::string path;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t count = 0;
  };

 public:
  // Adopts the rows appended above the high-water mark.
  [[nodiscard]] static std::expected<ChunkWriter, StoreError> open(sqlite::Connection& connection);

  // Deletes every row of `path`.
  [[nodiscard]] std::expected<void, StoreError> remove_path(std::string_view path);
  // Readies `path` for `rows`: the stored rows that already equal the first of `rows`, in
  // order, stay where they are (rowids included); every other row of the path is deleted. The
  // number of rows kept: the caller inserts the rest. A file that grew, or a segment one of
  // whose files changed, then costs the full-text index only the rows that differ.
  [[nodiscard]] std::expected<std::size_t, StoreError> keep_stored_prefix(std::string_view path, std::span<const ChunkRow> rows);
  // Readies `path` for rows that come one at a time (a file rendered while it is written), to
  // the same end as `keep_stored_prefix` with all of them: rows equal to the stored ones, in
  // order, keep their rowids; the first that differs deletes the stored rows from there on.
  // Only the stored rows' rowids are held, so a path's rows cost no memory of their own.
  class Replacement {
   public:
    // Keeps the stored row equal to `row`, or inserts `row`; the inner error is the insert's.
    [[nodiscard]] std::expected<std::expected<void, sqlite::SqliteError>, StoreError> add(const ChunkRow& row);
    // After the last row: the stored rows past the kept ones are deleted.
    [[nodiscard]] std::expected<void, StoreError> finish();

   private:
    friend class ChunkWriter;
    Replacement(ChunkWriter& writer, std::string_view path) : writer_(&writer), path_(path) {}
    [[nodiscard]] std::expected<void, StoreError> start();

    ChunkWriter* writer_;
    std::string path_;
    bool started_ = false;
    bool matching_ = false;  // every row so far equals the stored row at its place
    std::vector<Range> ranges_;
    std::vector<std::int64_t> stored_;  // the stored rows' rowids, in order
    std::size_t kept_ = 0;
  };
  Replacement replace_path(std::string_view path) { return Replacement(*this, path); }

  // Deletes rows the slow way, by `delete_sql`, and forgets their ranges by `forget_sql`.
  // A sweep of the whole table: it clears the note that adopted rows left.
  [[nodiscard]] std::expected<void, StoreError> remove_where(const char* delete_sql, const char* forget_sql);
  // Every row of the paths that start with `prefix`, in rowid order; nothing when the side
  // table cannot vouch that these are all (rows changed behind its back, or adopted rows not
  // swept since).
  [[nodiscard]] std::expected<std::optional<std::vector<StoredRow>>, StoreError> recorded_rows(std::string_view prefix);
  [[nodiscard]] std::expected<void, sqlite::SqliteError> insert(const ChunkRow& row);
  // Records the ranges of the rows inserted and moves the high-water mark.
  [[nodiscard]] std::expected<void, StoreError> finish();

 private:
  explicit ChunkWriter(sqlite::Connection& connection) : connection_(&connection) {}
  void note(std::string_view path, std::int64_t rowid);
  [[nodiscard]] std::expected<void, StoreError> flush();
  [[nodiscard]] std::expected<std::vector<Range>, StoreError> ranges_of(std::string_view path);
  // The rows at `ranges` (under `path`, or each range's own), in rowid order; nothing when a
  // range no longer holds the rows it recorded.
  [[nodiscard]] std::expected<std::optional<std::vector<StoredRow>>, StoreError> read_ranges(std::span<const Range> ranges,
                                                                                             std::optional<std::string_view> path);
  // The same rows' rowids alone, under the same checks.
  [[nodiscard]] std::expected<std::optional<std::vector<std::int64_t>>, StoreError> read_range_rowids(std::span<const Range> ranges,
                                                                                                      std::string_view path);
  // The row stored at `rowid`.
  [[nodiscard]] std::expected<StoredRow, StoreError> read_row(std::int64_t rowid);
  // Deletes the stored rows of `path` after the first `kept` of `stored` (rowids in order) and
  // shrinks its ranges to the rows kept.
  [[nodiscard]] std::expected<void, StoreError> drop_after(std::string_view path, std::span<const Range> ranges,
                                                           std::span<const std::int64_t> stored, std::size_t kept);
  // Deletes every row of `path` wherever it lies, and forgets its ranges: the slow way.
  [[nodiscard]] std::expected<void, StoreError> sweep_path(std::string_view path);

  sqlite::Connection* connection_;
  std::vector<Range> ranges_;  // rows inserted or adopted, not yet recorded
};

}  // namespace tarnwick_core_indexer_store::chunk_rows
