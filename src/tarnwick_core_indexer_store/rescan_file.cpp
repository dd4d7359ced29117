/*
 * Brings the index up to date for one named file. The name is resolved to a journal-relative and
 * an absolute path, and the relative one decides whether the file has chunks, edges or both. Their
 * rows are written in a single transaction, and an error in any step returns before the commit.
 * Warnings gather in one list, handed back once the commit has succeeded.
 */
#include "tarnwick_core_indexer_store/rescan_file.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "tarnwick_core_indexer/content/family.h"
#include "tarnwick_core_indexer/edges/registry.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer_store/changed_files.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/edge_phase.h"
#include "tarnwick_core_indexer_store/file_chunks.h"
#include "tarnwick_core_indexer_store/segment_refresh.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

struct ResolvedFile {
  std::string rel;
  std::string absolute;
};

// Given a null buffer, realpath allocates the result, so it is freed here after copying. It fails
// on a path that does not exist.
[[nodiscard]] std::expected<std::string, int> canonical(std::string_view path) {
  char* resolved = ::realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(errno);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// For an absolute name both sides are made canonical before they are compared, so a journal
// reached through a link still matches: with /j linked to /data/j, the file /j/a.md becomes
// /data/j/a.md and its relative path a.md. A relative name, or an empty one, keeps its spelling as
// the relative path.
[[nodiscard]] std::expected<ResolvedFile, StoreError> resolve_file(std::string_view journal, std::string_view file) {
  if (!file.empty() && file.front() == '/') {
    auto root = canonical(journal);
    if (!root) return std::unexpected(io_error(root.error()));
    auto absolute = canonical(file);
    if (!absolute) return std::unexpected(FileNotFound{std::string(file)});
    auto rel = indexer::paths::relative_to_journal(*root, *absolute);
    if (!rel) return std::unexpected(OutsideJournal{*absolute});
    return ResolvedFile{std::move(*rel), std::move(*absolute)};
  }
  if (!tarnwick_core_support::utf8::is_valid(file)) return std::unexpected(NonUtf8Path{std::string(file)});
  auto absolute = indexer::paths::resolve_journal_path(journal, file);
  if (!absolute) return std::unexpected(JournalPath{absolute.error()});
  return ResolvedFile{std::string(file), std::move(*absolute)};
}

// stat follows links, so a link to a regular file passes; a failed stat counts as not regular.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void append(std::vector<std::string>& to, std::vector<std::string>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Pass `mtime` exactly when `sql` has a second placeholder, since SQLite reads an unbound one as
// NULL.
[[nodiscard]] std::expected<void, StoreError> run_with_rel(sqlite::Connection& connection, const char* sql, std::string_view rel,
                                                           std::optional<std::int64_t> mtime = std::nullopt) {
  auto statement = connection.cached(sql);
  if (!statement) return std::unexpected(from_sqlite(statement.error()));
  (*statement)->bind_text(1, rel);
  if (mtime) (*statement)->bind_int(2, *mtime);
  if (auto done = (*statement)->run(); !done) return std::unexpected(from_sqlite(done.error()));
  return {};
}

}  // namespace

std::expected<std::optional<std::vector<std::string>>, StoreError> rescan_file(std::string_view journal,
                                                                               std::string_view file,
                                                                               db::IndexerLock* lock) {
  if (journal.empty()) return std::unexpected(Io{"empty path"});
  auto resolved = resolve_file(journal, file);
  if (!resolved) return std::unexpected(resolved.error());
  const auto family = indexer::content::classify(resolved->rel);
  const auto edge_source = indexer::edges::edge_source_for_rel(resolved->rel);
  // Returning before open_index means a declined file takes no lock. The empty optional sets this
  // apart from a file indexed without warnings, which gives an empty list.
  if (!family && !edge_source) return std::nullopt;

  if (!is_regular_file(resolved->absolute)) return std::unexpected(FileNotFound{resolved->absolute});
  // Read before the content and before any wait for the lock, so a write in the meantime cannot
  // have its newer time stored against older content.
  auto mtime = read_mtime(resolved->absolute);
  if (!mtime) return std::unexpected(Io{mtime.error()});
  auto connection = db::open_index(journal, lock);
  if (!connection) return std::unexpected(connection.error());
  auto transaction = sqlite::Transaction::begin(*connection);
  if (!transaction) return std::unexpected(from_sqlite(transaction.error()));

  std::vector<std::string> warnings;
  if (family) {
    auto writer = chunk_rows::ChunkWriter::open(*connection);
    if (!writer) return std::unexpected(writer.error());
    auto stored = index_file_chunks(*writer, journal, resolved->rel, resolved->absolute, *family);
    if (!stored) return std::unexpected(stored.error());
    // The inner error means this file was skipped. With only one file asked for, that fails the
    // whole call.
    if (!*stored) return std::unexpected(Io{std::move(stored->error())});
    append(warnings, std::move(**stored));
    if (const auto segment = segment_dir_of(resolved->rel)) {
      auto segment_warnings = refresh_segment_aggregate(*writer, journal, SegmentSet{*segment});
      if (!segment_warnings) return std::unexpected(segment_warnings.error());
      append(warnings, std::move(*segment_warnings));
    }
    if (auto done = run_with_rel(*connection, "REPLACE INTO files(path, mtime) VALUES (?, ?)", resolved->rel, *mtime);
        !done) {
      return std::unexpected(done.error());
    }
    // Comes after the segment refresh, the writer's last use, and before the commit, so a failure
    // here still prevents it.
    if (auto done = writer->finish(); !done) return std::unexpected(done.error());
  }
  if (edge_source) {
    if (auto done = rescan_edge_file(*connection, journal, resolved->rel, resolved->absolute, *mtime, warnings);
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
  return warnings;
}

}  // namespace tarnwick_core_indexer_store::scan
