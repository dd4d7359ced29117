// The incremental scan of a whole journal.
#include "tarnwick_core_indexer_store/scan.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer_store/changed_files.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/edge_phase.h"
#include "tarnwick_core_indexer_store/entity_search_refresh.h"
#include "tarnwick_core_indexer_store/file_chunks.h"
#include "tarnwick_core_indexer_store/segment_refresh.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

// Every `files` row but the entity-search markers, sorted by path bytes.
std::expected<std::vector<StoredFile>, StoreError> read_stored_files(sqlite::Connection& connection) {
  auto query = connection.cached("SELECT path, mtime FROM files WHERE path NOT LIKE 'entity_search:%'");
  if (!query) return std::unexpected(from_sqlite(query.error()));
  std::vector<StoredFile> stored;
  while (true) {
    auto row = (*query)->step();
    if (!row) return std::unexpected(from_sqlite(row.error()));
    if (!*row) break;
    if ((*query)->column_type(1) != SQLITE_INTEGER) {
      std::string path((*query)->column_text(0));
      (*query)->reset();
      return std::unexpected(Sqlite{fmt::format("stored modification time of {} is not an integer", path)});
    }
    stored.push_back({std::string((*query)->column_text(0)), (*query)->column_int(1)});
  }
  std::ranges::sort(stored, {}, &StoredFile::path);
  return stored;
}

template <typename T>
std::expected<void, StoreError> sqlite_ok(const std::expected<T, sqlite::SqliteError>& result) {
  if (!result) return std::unexpected(from_sqlite(result.error()));
  return {};
}

std::expected<void, StoreError> delete_rows(sqlite::Connection& connection, const char* sql, std::string_view path) {
  auto statement = connection.cached(sql);
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  return sqlite_ok((*statement)->bind_text(1, path).run());
}

std::expected<void, StoreError> record_file(sqlite::Connection& connection, std::string_view rel, std::int64_t mtime) {
  auto statement = connection.cached("REPLACE INTO files(path, mtime) VALUES (?, ?)");
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  return sqlite_ok((*statement)->bind_text(1, rel).bind_int(2, mtime).run());
}

void append(std::vector<std::string>& to, std::vector<std::string>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

class Scan {
 public:
  Scan(sqlite::Connection& connection, std::string_view journal, bool full, std::string_view today)
      : connection_(connection), journal_(journal), full_(full), today_(today) {}

  std::expected<ScanReport, StoreError> run() {
    // An incremental scan does not even enter the directories of past days.
    indexer::discovery::DayFilter walk_day;
    if (!full_) walk_day = [this](std::string_view day) { return !historical(std::string(day) + "/"); };
    auto discovered = indexer::discovery::discover_indexable_files(journal_, walk_day);
    if (!discovered) return std::unexpected(Discovery{discovered.error()});
    files_ = std::move(*discovered);
    if (!full_) files_.retain([&](const std::string& rel) { return !historical(rel); });

    auto stored = read_stored_files(connection_);
    if (!stored) return std::unexpected(stored.error());

    FileChanges changes =
        find_file_changes(files_, *stored, [this](std::string_view rel) { return !full_ && historical(rel); });
    stored->clear();
    stored->shrink_to_fit();
    for (const UnreadableFile& file : changes.unreadable) {
      report_.files_skipped += 1;
      report_.warnings.push_back(
          fmt::format("mtime read failed for {}: {}", files_.entries()[file.entry].rel, file.message));
    }
    for (const ChangedFile& item : changes.changed) {
      if (auto done = index_changed(item); !done) return std::unexpected(done.error());
    }
    for (const std::string& path : changes.vanished) {
      if (auto done = remove_vanished(path); !done) return std::unexpected(done.error());
    }

    if (auto done = refresh_entities(); !done) return std::unexpected(done.error());
    if (auto done = edge_phase(); !done) return std::unexpected(done.error());
    return std::move(report_);
  }

 private:
  bool historical(std::string_view rel) const { return indexer::segment::is_historical_day(rel, today_); }

  std::expected<void, StoreError> index_changed(const ChangedFile& item) {
    const auto& entry = files_.entries()[item.entry];
    const auto family = indexer::content::classify(entry.rel);
    if (!family) {
      report_.files_skipped += 1;
      report_.warnings.push_back(fmt::format("unclassified discovered file skipped: {}", entry.rel));
      return {};
    }
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    // A file's chunk rows and its `files` row are committed together, so a file with no
    // stored row has no chunks to delete; skipping the delete spares a scan of the whole
    // full-text table per new file.
    if (item.stored) {
      if (auto done = delete_rows(connection_, "DELETE FROM chunks WHERE path=?", entry.rel); !done) return done;
    }
    auto chunk_warnings =
        index_file_chunks(connection_, journal_, entry.rel, files_.absolute(entry), *family, &streams_);
    if (!chunk_warnings) {
      report_.files_skipped += 1;
      report_.warnings.push_back(std::move(chunk_warnings.error()));
      return {};  // the transaction rolls back as it goes out of scope
    }
    auto segment = refresh_segment(entry.rel);
    if (!segment) return std::unexpected(segment.error());
    if (!*segment) return {};
    if (auto done = record_file(connection_, entry.rel, item.mtime); !done) return done;
    if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
    if ((*segment)->segment) refreshed_.insert(*(*segment)->segment);
    append(report_.warnings, std::move(*chunk_warnings));
    append(report_.warnings, std::move((*segment)->warnings));
    report_.files_indexed += 1;
    return {};
  }

  // The segment refresh of a file's transaction; nothing inside when the aggregate is
  // incomplete, which skips the file (its `missing` texts already reported).
  std::expected<std::optional<SegmentRefresh>, StoreError> refresh_segment(std::string_view rel) {
    auto refreshed = refresh_segment_for_path(connection_, journal_, rel, refreshed_, &census_);
    if (refreshed) return std::optional<SegmentRefresh>(std::move(*refreshed));
    if (auto* incomplete = std::get_if<SegmentAggregateIncomplete>(&refreshed.error())) {
      report_.files_skipped += 1;
      append(report_.warnings, std::move(incomplete->missing));
      return std::optional<SegmentRefresh>();
    }
    return std::unexpected(refreshed.error());
  }

  std::expected<void, StoreError> remove_vanished(const std::string& path) {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    if (auto done = delete_rows(connection_, "DELETE FROM chunks WHERE path=?", path); !done) return done;
    if (auto done = delete_rows(connection_, "DELETE FROM files WHERE path=?", path); !done) return done;
    auto segment = refresh_segment(path);
    if (!segment) return std::unexpected(segment.error());
    if (!*segment) return {};
    if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
    if ((*segment)->segment) refreshed_.insert(*(*segment)->segment);
    append(report_.warnings, std::move((*segment)->warnings));
    report_.files_removed += 1;
    return {};
  }

  std::expected<void, StoreError> refresh_entities() {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    if (auto done = refresh_entity_search(connection_, journal_, full_); !done) return done;
    return sqlite_ok(transaction->commit());
  }

  std::expected<void, StoreError> edge_phase() {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    if (auto done = scan_edge_phase(connection_, journal_, full_, today_, report_); !done) return done;
    return sqlite_ok(transaction->commit());
  }

  sqlite::Connection& connection_;
  std::string journal_;
  bool full_;
  std::string today_;
  indexer::discovery::FileMap files_;
  SegmentSet refreshed_;
  SegmentRowCensus census_;
  StreamLookup streams_;
  ScanReport report_;
};

}  // namespace

std::expected<ScanReport, StoreError> scan_journal(std::string_view journal, bool full, std::string_view today) {
  auto connection = db::open_index(journal);
  if (!connection) return std::unexpected(connection.error());
  // A scan commits once per file. Checkpointing the write-ahead log every 1000 pages (the
  // default) would sync the database file every few hundred files; letting the log grow to
  // 64 MiB first makes those syncs rare. The log is checkpointed when the connection closes.
  if (auto tuned = connection->exec("PRAGMA wal_autocheckpoint=16384"); !tuned) {
    return std::unexpected(from_sqlite(tuned.error()));
  }
  return Scan(*connection, journal, full, today).run();
}

}  // namespace tarnwick_core_indexer_store::scan
