/*
 * Writes chunk rows and keeps `chunk_ranges` in step with them, so that one path's rows can be
 * found by rowid. `ChunkWriter::open` adopts unrecorded rows, `insert` gathers new rowids as
 * ranges in memory, and `flush` moves those ranges to the side table before the ranges there are
 * read or forgotten. Before new rows go in, a path is emptied, cut back to its matching prefix, or
 * compared row by row through `Replacement`. Recorded counts are checked against the rows really
 * found, and a mismatch falls back to a sweep by path or to an empty answer. `finish` must come
 * last, since it records the remaining ranges and then the mark that the next `open` starts from.
 */
#include "tarnwick_core_indexer_store/chunk_rows.h"

#include <sqlite3.h>

#include <algorithm>

namespace tarnwick_core_indexer_store::chunk_rows {
namespace {

// The high-water mark lives in the side table under a path no file can have.
constexpr const char* kReadMark = "SELECT last_rowid FROM chunk_ranges WHERE path='' AND first_rowid=0";
// The primary key is (path, first_rowid), so the fixed pair ('', 0) makes each write replace the
// mark before it. The adopted note uses -1 in place of 0 and so has a row of its own.
constexpr const char* kWriteMark = "REPLACE INTO chunk_ranges(path, first_rowid, last_rowid, row_count) VALUES ('', 0, ?, 0)";
// Rows adopted since the last sweep of the whole table leave this note, under the same path.
constexpr const char* kReadAdoptedNote = "SELECT 1 FROM chunk_ranges WHERE path='' AND first_rowid=-1";
constexpr const char* kWriteAdoptedNote =
    "REPLACE INTO chunk_ranges(path, first_rowid, last_rowid, row_count) VALUES ('', -1, 0, 0)";
constexpr const char* kClearAdoptedNote = "DELETE FROM chunk_ranges WHERE path='' AND first_rowid=-1";
constexpr const char* kTopRowid = "SELECT rowid FROM chunks ORDER BY rowid DESC LIMIT 1";
// Rowid order matters: `ChunkWriter::note` only extends its latest range, and only upwards.
constexpr const char* kRowsAbove = "SELECT rowid, path FROM chunks WHERE rowid > ? ORDER BY rowid";
constexpr const char* kRecordRange =
    "REPLACE INTO chunk_ranges(path, first_rowid, last_rowid, row_count) VALUES (?, ?, ?, ?)";
constexpr const char* kRangesBetween =
    "SELECT path, first_rowid, last_rowid, row_count FROM chunk_ranges WHERE path >= ? AND path < ?";
// The path test leaves out a row in the range that carries another path, so such a row also lowers
// the count compared with `row_count`. `stored_row` reads these columns by position, so their
// order must match it here and in `kRowAt`.
constexpr const char* kRowsInRange =
    "SELECT rowid, content, path, day, facet, agent, stream, idx, time_bucket FROM chunks "
    "WHERE rowid BETWEEN ? AND ? AND path=? ORDER BY rowid";
constexpr const char* kRowidsInRange = "SELECT rowid FROM chunks WHERE rowid BETWEEN ? AND ? AND path=? ORDER BY rowid";
constexpr const char* kRowAt =
    "SELECT rowid, content, path, day, facet, agent, stream, idx, time_bucket FROM chunks WHERE rowid=?";
constexpr const char* kRangesOf = "SELECT first_rowid, last_rowid, row_count FROM chunk_ranges WHERE path=?";
constexpr const char* kDeleteInRange = "DELETE FROM chunks WHERE rowid BETWEEN ? AND ? AND path=?";
constexpr const char* kForgetPath = "DELETE FROM chunk_ranges WHERE path=?";
constexpr const char* kDeleteByPath = "DELETE FROM chunks WHERE path=?";
constexpr const char* kDeleteRow = "DELETE FROM chunks WHERE rowid=?";
constexpr const char* kInsert =
    "INSERT INTO chunks(content, path, day, facet, agent, stream, idx, time_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// The first column of the single row `sql` gives, or nothing.
[[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError> single_int(sqlite::Connection& connection, const char* sql) {
  auto query = connection.cached(sql);
  if (!query) return std::unexpected(from_sqlite(query.error()));
  auto row = (*query)->step();
  if (!row) return std::unexpected(from_sqlite(row.error()));
  std::optional<std::int64_t> value;
  // The value is copied out before the reset, which ends the read and leaves the cached statement
  // ready for its next use.
  if (*row) value = (*query)->column_int(0);
  (*query)->reset();
  return value;
}

// A range with the same path and first rowid is replaced, so recording one twice does no harm.
[[nodiscard]] std::expected<void, StoreError> record(sqlite::Connection& connection, std::string_view path, std::int64_t first,
                                                     std::int64_t last, std::int64_t count) {
  auto statement = connection.cached(kRecordRange);
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  auto done = (*statement)->bind_text(1, path).bind_int(2, first).bind_int(3, last).bind_int(4, count).run();
  if (!done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

// Fills `out` whatever the stored type, since SQLite converts on reading; the result tells whether
// the value really was text.
bool text_column(const sqlite::Statement& query, int index, std::string& out) {
  out = query.column_text(index);
  return query.column_type(index) == SQLITE_TEXT;
}

StoredRow stored_row(const sqlite::Statement& query) {
  StoredRow row;
  row.rowid = query.column_int(0);
  bool typed = text_column(query, 1, row.content) && text_column(query, 2, row.path);
  // The call stands before `&&` so that the column is copied even when an earlier one had the
  // wrong type.
  typed = text_column(query, 3, row.day) && typed;
  typed = text_column(query, 4, row.facet) && typed;
  typed = text_column(query, 5, row.agent) && typed;
  // NULL is a proper value for `stream`: it stays absent here and equals an absent `stream` in
  // `same_row`, while an empty string does not.
  if (query.column_type(6) != SQLITE_NULL) {
    row.stream.emplace();
    typed = text_column(query, 6, *row.stream) && typed;
  }
  row.idx = query.column_int(7);
  typed = query.column_type(7) == SQLITE_INTEGER && typed;
  row.as_written = text_column(query, 8, row.time_bucket) && typed;
  return row;
}

}  // namespace

// `as_written` is tested because conversion hides types: an integer 7 stored as the day would read
// back as the text "7" and seem equal. The rowid is no part of the comparison.
bool same_row(const StoredRow& stored, const ChunkRow& row) {
  return stored.as_written && stored.content == row.content && stored.path == row.path && stored.day == row.day &&
         stored.facet == row.facet && stored.agent == row.agent && stored.stream == row.stream &&
         stored.idx == row.idx && stored.time_bucket == row.time_bucket;
}

// The table must exist before the mark is read, and the mark must be known before the rows above
// it are. The adopted ranges stay in memory until the first `flush`, but the note about them is
// written at once.
std::expected<ChunkWriter, StoreError> ChunkWriter::open(sqlite::Connection& connection) {
  ChunkWriter writer(connection);
  // Made by the first write that needs it (and dropped by a reset like the other tables).
  auto create = connection.cached(kCreateSideTable);
  if (!create) return std::unexpected(from_sqlite(create.error()));
  if (auto done = (*create)->run(); !done) return std::unexpected(from_sqlite(done.error()));
  auto mark = single_int(connection, kReadMark);
  if (!mark) return std::unexpected(mark.error());
  // Rows above the mark were appended by another program (or come from an index older than
  // the side table): take them in, one range per run of rows with one path.
  auto query = connection.cached(kRowsAbove);
  if (!query) return std::unexpected(from_sqlite(query.error()));
  (*query)->bind_int(1, mark->value_or(0));
  // With no mark the bound is 0, so the loop takes in every row with a positive rowid.
  for (;;) {
    auto row = (*query)->step();
    if (!row) return std::unexpected(from_sqlite(row.error()));
    if (!*row) break;
    writer.note((*query)->column_text(1), (*query)->column_int(0));
  }
  (*query)->reset();
  // `ranges_` was empty before the loop, so anything in it now was adopted.
  if (!writer.ranges_.empty()) {
    auto note = connection.cached(kWriteAdoptedNote);
    if (!note) return std::unexpected(from_sqlite(note.error()));
    if (auto done = (*note)->run(); !done) return std::unexpected(from_sqlite(done.error()));
  }
  return writer;
}

// Extends the latest range or starts a new one. Rows a:5, a:6, b:7, a:8 give a 5-6 with count 2, b
// 7-7 and a 8-8. Gaps are allowed: a:5 then a:9 gives 5-9 with count 2, so a count can't be worked
// out from the two ends. A rowid that does not rise starts a new range.
void ChunkWriter::note(std::string_view path, std::int64_t rowid) {
  if (!ranges_.empty() && ranges_.back().path == path && ranges_.back().last < rowid) {
    ranges_.back().last = rowid;
    ranges_.back().count += 1;
    return;
  }
  ranges_.push_back({std::string(path), rowid, rowid, 1});
}

std::expected<std::vector<ChunkWriter::Range>, StoreError> ChunkWriter::ranges_of(std::string_view path) {
  // Rows inserted or adopted in this transaction may still be in memory only; without the flush
  // they would be missed.
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  std::vector<Range> ranges;
  auto query = connection_->cached(kRangesOf);
  if (!query) return std::unexpected(from_sqlite(query.error()));
  (*query)->bind_text(1, path);
  for (;;) {
    auto row = (*query)->step();
    if (!row) return std::unexpected(from_sqlite(row.error()));
    if (!*row) break;
    // The path is left empty because the caller already has it; `read_ranges` must then be given
    // the path explicitly.
    ranges.push_back({std::string(), (*query)->column_int(0), (*query)->column_int(1), (*query)->column_int(2)});
  }
  (*query)->reset();
  return ranges;
}

// Callers have been through `ranges_of` first, so no range of this path is left in memory to be
// recorded again after its rows are gone.
std::expected<void, StoreError> ChunkWriter::sweep_path(std::string_view path) {
  for (const char* sql : {kDeleteByPath, kForgetPath}) {
    auto statement = connection_->cached(sql);
    if (!statement) return std::unexpected(from_sqlite(statement.error()));
    if (auto done = (*statement)->bind_text(1, path).run(); !done) return std::unexpected(from_sqlite(done.error()));
  }
  return {};
}

// Deletes range by range and compares the total with the recorded counts. Ranges of 3 and 2 rows
// should delete 5; if only 4 go, the path is swept. Overlapping ranges come up short too, as the
// second finds the shared rows already deleted.
std::expected<void, StoreError> ChunkWriter::remove_path(std::string_view path) {
  auto ranges = ranges_of(path);
  if (!ranges) return std::unexpected(ranges.error());
  if (ranges->empty()) return {};  // every row up to the mark is described: the path has none
  std::int64_t expected = 0;
  std::int64_t deleted = 0;
  for (const Range& range : *ranges) {
    auto remove = connection_->cached(kDeleteInRange);
    if (!remove) return std::unexpected(from_sqlite(remove.error()));
    if (auto done = (*remove)->bind_int(1, range.first).bind_int(2, range.last).bind_text(3, path).run(); !done) {
      return std::unexpected(from_sqlite(done.error()));
    }
    // `changes` speaks of the latest statement, so it is read after each delete, before another
    // one runs.
    deleted += connection_->changes();
    expected += range.count;
  }
  // Rows were removed or replaced behind the side table's back when fewer are found than it
  // recorded: it cannot vouch for this path any more, so its rows are looked for everywhere.
  if (deleted != expected) return sweep_path(path);
  auto forget = connection_->cached(kForgetPath);
  if (!forget) return std::unexpected(from_sqlite(forget.error()));
  if (auto done = (*forget)->bind_text(1, path).run(); !done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

// Compares in rowid order and stops at the first difference. With A B C stored and A B D E given,
// 2 is returned, C is deleted, and the caller inserts D and E. An equal row after the first
// difference is not kept, because the stored order must follow the given order.
std::expected<std::size_t, StoreError> ChunkWriter::keep_stored_prefix(std::string_view path,
                                                                       std::span<const ChunkRow> rows) {
  if (rows.empty()) {
    if (auto removed = remove_path(path); !removed) return std::unexpected(removed.error());
    return 0;
  }
  auto ranges = ranges_of(path);
  if (!ranges) return std::unexpected(ranges.error());
  // Nothing is recorded for the path, so there is nothing to keep and every row is the caller's to
  // insert.
  if (ranges->empty()) return 0;
  // A range with fewer rows than recorded means the side table cannot vouch for the path (see
  // `remove_path`).
  auto read = read_ranges(*ranges, path);
  if (!read) return std::unexpected(read.error());
  if (!*read) {
    if (auto swept = sweep_path(path); !swept) return std::unexpected(swept.error());
    return 0;
  }
  const std::vector<StoredRow>& stored = **read;
  std::size_t kept = 0;
  while (kept < stored.size() && kept < rows.size() && same_row(stored[kept], rows[kept])) ++kept;
  if (kept == stored.size()) return kept;  // nothing to delete, and the ranges still hold
  std::vector<std::int64_t> rowids;
  rowids.reserve(stored.size());
  // `drop_after` needs the rowids of the whole path, kept ones included, to work out the shrunken
  // ranges.
  for (const StoredRow& row : stored) rowids.push_back(row.rowid);
  if (auto dropped = drop_after(path, *ranges, rowids, kept); !dropped) return std::unexpected(dropped.error());
  return kept;
}

// With ranges 10-12 and 20-21 and 2 rows kept, rows 12, 20 and 21 are deleted, the first range
// becomes 10-11 with count 2, and the second disappears. `stored` must be in rowid order, since
// its first `kept` entries are taken as the rows to stay.
std::expected<void, StoreError> ChunkWriter::drop_after(std::string_view path, std::span<const Range> ranges,
                                                        std::span<const std::int64_t> stored, std::size_t kept) {
  for (std::size_t i = kept; i < stored.size(); ++i) {
    auto remove = connection_->cached(kDeleteRow);
    if (!remove) return std::unexpected(from_sqlite(remove.error()));
    if (auto done = (*remove)->bind_int(1, stored[i]).run(); !done) return std::unexpected(from_sqlite(done.error()));
  }
  // Each range shrinks to the rows it keeps; the rows to come get ranges of their own.
  auto forget = connection_->cached(kForgetPath);
  // The old ranges go before the new ones are recorded: a range that keeps no rows would otherwise
  // stay behind, and its count would no longer match.
  if (!forget) return std::unexpected(from_sqlite(forget.error()));
  if (auto done = (*forget)->bind_text(1, path).run(); !done) return std::unexpected(from_sqlite(done.error()));
  const std::span<const std::int64_t> kept_rows = stored.first(kept);
  for (const Range& range : ranges) {
    Range left{std::string(), 0, 0, 0};
    for (const std::int64_t rowid : kept_rows) {
      if (rowid < range.first || rowid > range.last) continue;
      if (left.count == 0) left.first = rowid;
      left.last = rowid;
      left.count += 1;
    }
    if (left.count == 0) continue;
    if (auto done = record(*connection_, path, left.first, left.last, left.count); !done) return std::unexpected(done.error());
  }
  return {};
}

// Leaves `matching_` false when the path has no recorded rows or had to be swept; `add` then
// inserts from the first row on.
std::expected<void, StoreError> ChunkWriter::Replacement::start() {
  started_ = true;
  auto ranges = writer_->ranges_of(path_);
  if (!ranges) return std::unexpected(ranges.error());
  if (ranges->empty()) return {};
  auto read = writer_->read_range_rowids(*ranges, path_);
  if (!read) return std::unexpected(read.error());
  // The side table cannot vouch for the path (see `remove_path`).
  if (!*read) return writer_->sweep_path(path_);
  // These are the stored ranges as read now, held for `drop_after`; they are separate from the
  // writer's own pending `ranges_`.
  ranges_ = std::move(*ranges);
  stored_ = std::move(**read);
  matching_ = true;
  return {};
}

// Compares while `matching_` holds and only inserts afterwards. The outer error means that reading
// or deleting stored rows failed, the inner one that the insert itself did.
std::expected<std::expected<void, sqlite::SqliteError>, StoreError> ChunkWriter::Replacement::add(const ChunkRow& row) {
  if (!started_) {
    if (auto ready = start(); !ready) return std::unexpected(ready.error());
  }
  if (matching_) {
    // Once all stored rows are kept there is nothing to compare or delete, and the next row simply
    // ends the matching phase.
    if (kept_ < stored_.size()) {
      auto stored = writer_->read_row(stored_[kept_]);
      if (!stored) return std::unexpected(stored.error());
      if (same_row(*stored, row)) {
        kept_ += 1;
        return {};
      }
      // Must run before `ranges_` and `stored_` are emptied below, as it works from both.
      if (auto dropped = writer_->drop_after(path_, ranges_, stored_, kept_); !dropped) {
        return std::unexpected(dropped.error());
      }
    }
    // Every stored row is kept or gone: the rest are inserted.
    matching_ = false;
    stored_ = {};
    ranges_ = {};
  }
  return writer_->insert(row);
}

// When fewer rows came than were stored, the tail is still there: 3 stored and 2 matched leaves
// the third to delete. Once `matching_` is false, `add` has already dropped the tail or there was
// none.
std::expected<void, StoreError> ChunkWriter::Replacement::finish() {
  if (!started_) return writer_->remove_path(path_);  // no rows at all
  if (matching_ && kept_ < stored_.size()) return writer_->drop_after(path_, ranges_, stored_, kept_);
  return {};
}

std::expected<void, StoreError> ChunkWriter::remove_where(const char* delete_sql, const char* forget_sql) {
  // Pending ranges must be in the table for `forget_sql` to reach them; left in memory, they would
  // be recorded later for rows already deleted.
  if (auto flushed = flush(); !flushed) return flushed;
  for (const char* sql : {delete_sql, forget_sql, kClearAdoptedNote}) {
    if (auto done = connection_->exec(sql); !done) return std::unexpected(from_sqlite(done.error()));
  }
  return {};
}

// Turns the prefix into a half-open span of paths by raising its last byte: "day/" ends before
// "day0", as '0' follows '/'. An empty prefix has no last byte to raise and gets no answer.
std::expected<std::optional<std::vector<StoredRow>>, StoreError> ChunkWriter::recorded_rows(std::string_view prefix) {
  using Rows = std::optional<std::vector<StoredRow>>;
  if (prefix.empty()) return Rows();
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  auto adopted = single_int(*connection_, kReadAdoptedNote);
  if (!adopted) return std::unexpected(adopted.error());
  // An adopted row may belong to a path whose other rows are unrecorded, so no list is given while
  // the note stands.
  if (*adopted) return Rows();
  std::string end(prefix);
  end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
  std::vector<Range> ranges;
  {
    auto query = connection_->cached(kRangesBetween);
    if (!query) return std::unexpected(from_sqlite(query.error()));
    (*query)->bind_text(1, prefix).bind_text(2, end);
    for (;;) {
      auto row = (*query)->step();
      if (!row) return std::unexpected(from_sqlite(row.error()));
      if (!*row) break;
      ranges.push_back({std::string((*query)->column_text(0)), (*query)->column_int(1), (*query)->column_int(2),
                        (*query)->column_int(3)});
    }
    (*query)->reset();
  }
  // Ranges of many paths are read together here, so each range's own path is used.
  return read_ranges(ranges, std::nullopt);
}

// Reads range by range and gives up on the whole result at the first count that differs, so a
// caller never gets a partial list.
std::expected<std::optional<std::vector<StoredRow>>, StoreError> ChunkWriter::read_ranges(
    std::span<const Range> ranges, std::optional<std::string_view> path) {
  using Rows = std::optional<std::vector<StoredRow>>;
  std::vector<StoredRow> rows;
  for (const Range& range : ranges) {
    auto query = connection_->cached(kRowsInRange);
    if (!query) return std::unexpected(from_sqlite(query.error()));
    (*query)->bind_int(1, range.first).bind_int(2, range.last).bind_text(3, path.value_or(range.path));
    std::int64_t found = 0;
    for (;;) {
      auto row = (*query)->step();
      if (!row) return std::unexpected(from_sqlite(row.error()));
      if (!*row) break;
      rows.push_back(stored_row(**query));
      found += 1;
    }
    (*query)->reset();
    if (found != range.count) return Rows();
  }
  // Ranges arrive in no promised rowid order, so the rows are sorted once all are read. Sorting
  // also puts duplicates side by side: ranges 10-14 and 12-16 of one path would both yield row 12.
  std::ranges::sort(rows, {}, &StoredRow::rowid);
  // Ranges that overlap were not written by this writer: none of them can be trusted.
  if (std::ranges::adjacent_find(rows, {}, &StoredRow::rowid) != rows.end()) return Rows();
  return Rows(std::move(rows));
}

// Same checks as `read_ranges`, but without loading the contents; `Replacement` later fetches one
// row at a time by these rowids.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> ChunkWriter::read_range_rowids(
    std::span<const Range> ranges, std::string_view path) {
  using Rowids = std::optional<std::vector<std::int64_t>>;
  std::vector<std::int64_t> rowids;
  for (const Range& range : ranges) {
    auto query = connection_->cached(kRowidsInRange);
    if (!query) return std::unexpected(from_sqlite(query.error()));
    (*query)->bind_int(1, range.first).bind_int(2, range.last).bind_text(3, path);
    std::int64_t found = 0;
    for (;;) {
      auto row = (*query)->step();
      if (!row) return std::unexpected(from_sqlite(row.error()));
      if (!*row) break;
      rowids.push_back((*query)->column_int(0));
      found += 1;
    }
    (*query)->reset();
    if (found != range.count) return Rowids();
  }
  std::ranges::sort(rowids);
  // Ranges that overlap were not written by this writer: none of them can be trusted.
  if (std::ranges::adjacent_find(rowids) != rowids.end()) return Rowids();
  return Rowids(std::move(rowids));
}

// The row is copied into strings before the reset, so the result does not depend on the statement.
std::expected<StoredRow, StoreError> ChunkWriter::read_row(std::int64_t rowid) {
  auto query = connection_->cached(kRowAt);
  if (!query) return std::unexpected(from_sqlite(query.error()));
  (*query)->bind_int(1, rowid);
  auto found = (*query)->step();
  if (!found) return std::unexpected(from_sqlite(found.error()));
  StoredRow row;
  if (*found) {
    row = stored_row(**query);
  } else {
    row.as_written = false;  // gone since its rowid was read: equal to no row
  }
  (*query)->reset();
  return row;
}

// Returns SQLite's own error unwrapped, which lets `Replacement::add` keep a failed insert apart
// from other failures.
std::expected<void, sqlite::SqliteError> ChunkWriter::insert(const ChunkRow& row) {
  auto statement = connection_->cached(kInsert);
  if (!statement) return std::unexpected(statement.error());
  sqlite::Statement& insert = **statement;
  insert.bind_text(1, row.content).bind_text(2, row.path).bind_text(3, row.day).bind_text(4, row.facet);
  insert.bind_text(5, row.agent);
  if (row.stream) {
    insert.bind_text(6, *row.stream);
  } else {
    insert.bind_null(6);
  }
  insert.bind_int(7, row.idx).bind_text(8, row.time_bucket);
  // A failed insert is not noted, otherwise a range would count a row that does not exist.
  if (auto done = insert.run(); !done) return done;
  note(row.path, connection_->last_insert_rowid());
  return {};
}

// The list is cleared only after every range is recorded. A path's run can be split by a flush:
// rows 10-11, a flush, then row 12 gives two ranges, which readers join again.
std::expected<void, StoreError> ChunkWriter::flush() {
  for (const Range& range : ranges_) {
    if (auto done = record(*connection_, range.path, range.first, range.last, range.count); !done) return done;
  }
  ranges_.clear();
  return {};
}

std::expected<void, StoreError> ChunkWriter::finish() {
  if (auto flushed = flush(); !flushed) return flushed;
  // The top is read afresh because it can fall. If rows 9 and 10 were deleted, the mark becomes 8;
  // a mark left at 10 would hide rows that another program then adds at 9 and 10. An empty table
  // gives 0.
  auto top = single_int(*connection_, kTopRowid);
  if (!top) return std::unexpected(top.error());
  auto statement = connection_->cached(kWriteMark);
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  if (auto done = (*statement)->bind_int(1, top->value_or(0)).run(); !done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

}  // namespace tarnwick_core_indexer_store::chunk_rows
