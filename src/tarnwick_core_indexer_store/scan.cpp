// The incremental scan of a whole journal.
#include "tarnwick_core_indexer_store/scan.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <future>
#include <thread>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer/edges/discovery.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer_store/changed_files.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/edge_phase.h"
#include "tarnwick_core_indexer_store/entity_search_refresh.h"
#include "tarnwick_core_indexer_store/file_chunks.h"
#include "tarnwick_core_indexer_store/held_in_memory.h"
#include "tarnwick_core_indexer_store/read_ahead.h"
#include "tarnwick_core_indexer_store/segment_refresh.h"
#include "tarnwick_core_indexer_store/stored_files.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

// Files read and rendered ahead of the writer, at most: enough to keep the workers busy while
// the writer commits, few enough that memory does not grow with the journal.
constexpr std::size_t kReadAheadFiles = 64;
// Rendered content waiting for the writer, at most (give or take the files the workers are
// rendering): memory does not grow with the size of the files queued either. Large JSON-lines
// files weigh next to nothing here, as they are rendered while they are written.
constexpr std::size_t kReadAheadBytes = 64 * 1024 * 1024;

template <typename T>
[[nodiscard]] std::expected<void, StoreError> sqlite_ok(const std::expected<T, sqlite::SqliteError>& result) {
  if (!result) return std::unexpected(from_sqlite(result.error()));
  return {};
}

[[nodiscard]] std::expected<void, StoreError> delete_rows(sqlite::Connection& connection, const char* sql, std::string_view path) {
  auto statement = connection.cached(sql);
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  return sqlite_ok((*statement)->bind_text(1, path).run());
}

[[nodiscard]] std::expected<void, StoreError> record_file(sqlite::Connection& connection, std::string_view rel, std::int64_t mtime) {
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
    // The entity files are looked at on their own thread while the journal is walked.
    entity_look_ = std::async(std::launch::async, [journal = journal_, full = full_] {
      return look_at_entity_files(journal, full);
    });
    // An incremental scan does not even enter the directories of past days. The edge phase's
    // files are found in the same walk.
    indexer::discovery::DayFilter walk_day;
    if (!full_) walk_day = [this](std::string_view day) { return !historical(std::string(day) + "/"); };
    const std::array<indexer::discovery::PatternTable, 2> tables{indexer::discovery::indexable_patterns(),
                                                                 indexer::edges::edge_source_patterns()};
    auto discovered = indexer::discovery::discover_files(journal_, tables, walk_day);
    if (!discovered) return std::unexpected(Discovery{discovered.error()});
    files_ = std::move((*discovered)[0]);
    edge_files_ = std::move((*discovered)[1]);
    if (!full_) files_.retain([&](const std::string& rel) { return !historical(rel); });

    auto stored = read_stored_files(connection_, StoredTable::Files, full_ ? std::string_view() : today_);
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
    if (auto done = index_changed(changes.changed); !done) return std::unexpected(done.error());
    for (const std::string& path : changes.vanished) {
      if (auto done = remove_vanished(path); !done) return std::unexpected(done.error());
    }

    if (auto done = refresh_entities(); !done) return std::unexpected(done.error());
    if (auto done = edge_phase(); !done) return std::unexpected(done.error());
    return std::move(report_);
  }

 private:
  bool historical(std::string_view rel) const { return indexer::segment::is_historical_day(rel, today_); }

  // What a file needs before its transaction: its family, its chunks read and rendered, and
  // (for the first changed file of a segment) the segment's aggregate. No database.
  struct PreparedFile {
    std::optional<indexer::content::IndexFamily> family;
    std::optional<std::expected<FileChunks, std::string>> chunks;
    std::optional<BuiltAggregate> segment;

    std::size_t held_bytes() const {
      std::size_t bytes = chunks && *chunks ? (*chunks)->held_bytes() : 0;
      if (segment) {
        for (const auto& row : segment->aggregate.rows) bytes += row.content.size();
      }
      return bytes;
    }
  };

  PreparedFile prepare(const ChangedFile& item, bool first_of_segment, StreamLookup& streams) const {
    const auto& entry = files_.entries()[item.entry];
    PreparedFile file;
    file.family = indexer::content::classify(entry.rel);
    if (!file.family) return file;
    const bool held = within_memory([&] {
      file.chunks = produce_file_chunks(journal_, entry.rel, files_.absolute(entry), *file.family, &streams);
      if (*file.chunks && first_of_segment) file.segment = build_segment_for_path(journal_, entry.rel, SegmentSet{});
      return true;
    }).has_value();
    if (!held) {
      file.segment.reset();
      file.chunks = std::unexpected(chunks_not_held(entry.rel));
    }
    return file;
  }

  // Files are prepared on worker threads a bounded number ahead, and written here one
  // transaction each, in discovery order: the transaction, which holds the database's write
  // lock, then only writes rows, and another indexer waiting for that lock gets its turn
  // between files.
  [[nodiscard]] std::expected<void, StoreError> index_changed(const std::vector<ChangedFile>& changed) {
    if (changed.empty()) return {};
    std::vector<bool> first_of_segment(changed.size());
    std::optional<std::string> previous;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      auto segment = segment_dir_of(files_.entries()[changed[i].entry].rel);
      first_of_segment[i] = segment && segment != previous;
      previous = std::move(segment);
    }
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 5) - 1;
    std::vector<StreamLookup> streams(workers);
    ReadAhead<PreparedFile> ahead(
        changed.size(), workers, kReadAheadFiles,
        [&](std::size_t i, std::size_t worker) { return prepare(changed[i], first_of_segment[i], streams[worker]); },
        [](const PreparedFile& file) { return file.held_bytes(); }, kReadAheadBytes);
    for (const ChangedFile& item : changed) {
      if (auto done = index_prepared(item, ahead.take()); !done) return done;
    }
    return {};
  }

  // A file too large to hold in memory, found so while it was rendered ahead or written, is
  // skipped with a warning; its transaction rolls back as it unwinds and the scan goes on.
  [[nodiscard]] std::expected<void, StoreError> index_prepared(const ChangedFile& item, PreparedFile&& file) {
    auto written = within_memory([&] { return write_prepared(item, std::move(file)); });
    if (written) return std::move(*written);
    report_.files_skipped += 1;
    report_.warnings.push_back(chunks_not_held(files_.entries()[item.entry].rel));
    return {};
  }

  [[nodiscard]] std::expected<void, StoreError> write_prepared(const ChangedFile& item, PreparedFile&& file) {
    const auto& entry = files_.entries()[item.entry];
    if (!file.family) {
      report_.files_skipped += 1;
      report_.warnings.push_back(fmt::format("unclassified discovered file skipped: {}", entry.rel));
      return {};
    }
    auto& chunks = *file.chunks;
    if (!chunks) {
      report_.files_skipped += 1;
      report_.warnings.push_back(std::move(chunks.error()));
      return {};
    }
    // The aggregate built ahead serves unless an earlier file of this scan already refreshed
    // the segment; a segment whose first file was skipped is built here.
    std::optional<BuiltAggregate> segment;
    if (auto dir = segment_dir_of(entry.rel); dir && !refreshed_.contains(*dir)) {
      if (file.segment && file.segment->segment == *dir) {
        segment = std::move(file.segment);
      } else {
        segment = build_segment_for_path(journal_, entry.rel, refreshed_);
      }
    }
    if (segment && !segment->aggregate.complete) return skip_incomplete(std::move(*segment));

    auto transaction = begin(entry.rel);
    if (!transaction) return std::unexpected(transaction.error());
    if (!*transaction) return {};
    auto writer = chunk_rows::ChunkWriter::open(connection_);
    if (!writer) return std::unexpected(writer.error());
    auto stored = store_file_chunks(*writer, entry.rel, std::move(*chunks));
    if (!stored) return std::unexpected(stored.error());
    auto& chunk_warnings = *stored;
    if (!chunk_warnings) {
      report_.files_skipped += 1;
      report_.warnings.push_back(std::move(chunk_warnings.error()));
      return {};  // the transaction rolls back as it goes out of scope
    }
    auto refreshed = store_segment(*writer, std::move(segment));
    if (!refreshed) return std::unexpected(refreshed.error());
    if (auto done = record_file(connection_, entry.rel, item.mtime); !done) return done;
    if (auto done = writer->finish(); !done) return done;
    if (auto committed = (*transaction)->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
    if (refreshed->segment) refreshed_.insert(*refreshed->segment);
    append(report_.warnings, std::move(*chunk_warnings));
    append(report_.warnings, std::move(refreshed->warnings));
    report_.files_indexed += 1;
    return {};
  }

  // The file's write transaction; none when another process held the write lock for the
  // whole busy timeout: the file then waits for the next scan, like any file that cannot be
  // written.
  std::expected<std::optional<sqlite::Transaction>, StoreError> begin(std::string_view rel) {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (transaction) return std::optional<sqlite::Transaction>(std::move(*transaction));
    if (transaction.error().code != SQLITE_BUSY) return std::unexpected(from_sqlite(transaction.error()));
    report_.files_skipped += 1;
    report_.warnings.push_back(fmt::format("chunk insert failed for {}: {}", rel, transaction.error().message));
    return std::optional<sqlite::Transaction>();
  }

  // An incomplete aggregate skips the file (or vanished path) that would have refreshed it;
  // its `missing` texts are the warnings.
  [[nodiscard]] std::expected<void, StoreError> skip_incomplete(BuiltAggregate&& segment) {
    report_.files_skipped += 1;
    append(report_.warnings, std::move(segment.aggregate.warnings));
    return {};
  }

  [[nodiscard]] std::expected<SegmentRefresh, StoreError> store_segment(chunk_rows::ChunkWriter& writer,
                                                                        std::optional<BuiltAggregate>&& segment) {
    if (!segment) return SegmentRefresh{};
    return store_segment_aggregate(writer, std::move(*segment));
  }

  [[nodiscard]] std::expected<void, StoreError> remove_vanished(const std::string& path) {
    auto segment = build_segment_for_path(journal_, path, refreshed_);
    if (segment && !segment->aggregate.complete) return skip_incomplete(std::move(*segment));
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    auto writer = chunk_rows::ChunkWriter::open(connection_);
    if (!writer) return std::unexpected(writer.error());
    if (auto removed = writer->remove_path(path); !removed) return removed;
    if (auto done = delete_rows(connection_, "DELETE FROM files WHERE path=?", path); !done) return done;
    auto refreshed = store_segment(*writer, std::move(segment));
    if (!refreshed) return std::unexpected(refreshed.error());
    if (auto done = writer->finish(); !done) return done;
    if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
    if (refreshed->segment) refreshed_.insert(*refreshed->segment);
    append(report_.warnings, std::move(refreshed->warnings));
    report_.files_removed += 1;
    return {};
  }

  [[nodiscard]] std::expected<void, StoreError> refresh_entities() {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    auto built = refresh_entity_search(connection_, journal_, full_, entity_look_.get(), &report_.warnings);
    if (!built) return std::unexpected(built.error());
    report_.entity_documents_built = *built;
    return sqlite_ok(transaction->commit());
  }

  [[nodiscard]] std::expected<void, StoreError> edge_phase() {
    auto transaction = sqlite::Transaction::begin(connection_);
    if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
    if (auto done = scan_edge_phase(connection_, journal_, std::move(edge_files_), full_, today_, report_); !done) return done;
    return sqlite_ok(transaction->commit());
  }

  sqlite::Connection& connection_;
  std::string journal_;
  bool full_;
  std::string today_;
  indexer::discovery::FileMap files_;
  indexer::discovery::FileMap edge_files_;
  SegmentSet refreshed_;
  ScanReport report_;
  std::future<EntityFilesLook> entity_look_;
};

}  // namespace

std::expected<ScanReport, StoreError> scan_journal(std::string_view journal, bool full, std::string_view today,
                                                   db::IndexerLock* lock) {
  auto connection = db::open_index(journal, lock);
  if (!connection) return std::unexpected(connection.error());
  // A scan commits once per file. Checkpointing the write-ahead log every 1000 pages (the
  // default) would sync the database file every few hundred files; letting the log grow to
  // 64 MiB first makes those syncs rare. The log is checkpointed when the connection closes.
  if (auto tuned = connection->exec("PRAGMA wal_autocheckpoint=16384"); !tuned) {
    return std::unexpected(from_sqlite(tuned.error()));
  }
  // Each file that cannot be held is passed over inside the scan; memory running out in the
  // scan's own steps stops it with an error, keeping what it committed.
  auto scanned = within_memory([&] { return Scan(*connection, journal, full, today).run(); });
  if (!scanned) return std::unexpected(Message{std::string(kOutOfMemory)});
  return std::move(*scanned);
}

}  // namespace tarnwick_core_indexer_store::scan
