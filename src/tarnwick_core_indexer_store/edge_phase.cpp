/*
 * Extracts relationship edges from edge-source files into `edges` and marks each file done with an
 * `edge_files` row holding its modification time. The scan, the rebuild and the rescan all go
 * through `index_file_edges`, which streams rows into the table through an `EdgeInserter` and
 * reports trouble as a skipped outcome instead of an error. The time is recorded last and only
 * when the outcome is not skipped, so a failed file does not pass for a current one. One
 * `EdgeResolver` serves a whole run over many files, while its count of unresolved names is kept
 * per file.
 */
#include "tarnwick_core_indexer_store/edge_phase.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "tarnwick_core_indexer/edges/discovery.h"
#include "tarnwick_core_indexer/edges/extract.h"
#include "tarnwick_core_indexer/segment.h"
#include "tarnwick_core_indexer_store/changed_files.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/held_in_memory.h"
#include "tarnwick_core_indexer_store/stored_files.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace edges = tarnwick_core_indexer::edges;

// The last branch binds whatever alternative is left as a double, so a new alternative in the
// variant would end up there unless it gets a branch of its own.
void bind_edge_value(sqlite::Statement& statement, int index, const edges::EdgeValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          statement.bind_null(index);
        } else if constexpr (std::is_same_v<V, std::string>) {
          statement.bind_text(index, v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          statement.bind_int(index, v);
        } else {
          statement.bind_double(index, v);
        }
      },
      value.value);
}

// Absent text is stored as NULL, which keeps it apart from text that is present but empty.
void bind_optional_text(sqlite::Statement& statement, int index, const std::optional<std::string>& text) {
  if (text) {
    statement.bind_text(index, *text);
  } else {
    statement.bind_null(index);
  }
}

// Parameter numbers start at 1 and follow the column list, so `anchor` is 11 and `label` 12;
// adding or moving a column means renumbering the binds after it. All fourteen are bound on every
// call, NULLs included, so the reused statement cannot carry a value over from the previous row.
[[nodiscard]] std::expected<void, sqlite::SqliteError> insert_edge(sqlite::Connection& connection, const edges::NormalizedEdge& e) {
  auto statement = connection.cached(
      "INSERT INTO edges(src, dst, kind, directed, src_name, dst_name, day, facet, source, path, anchor, label, ts, "
      "weight) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!statement) return std::unexpected(statement.error());
  sqlite::Statement& s = **statement;
  s.bind_text(1, e.src).bind_text(2, e.dst).bind_text(3, e.kind).bind_int(4, e.directed);
  bind_edge_value(s, 5, e.src_name);
  bind_edge_value(s, 6, e.dst_name);
  bind_optional_text(s, 7, e.day);
  bind_optional_text(s, 8, e.facet);
  s.bind_text(9, e.source).bind_text(10, e.path);
  bind_optional_text(s, 11, e.anchor);
  bind_edge_value(s, 12, e.label);
  bind_edge_value(s, 13, e.ts);
  s.bind_int(14, e.weight);
  return s.run();
}

// Inserts each batch of a file's rows as extraction hands it over, inside the caller's
// transaction; a failed insert ends the extraction with the database's text.
class EdgeInserter final : public edges::EdgeWriter {
 public:
  explicit EdgeInserter(sqlite::Connection& connection) : connection_(connection) {}
  // Stops at the first row that fails. Rows inserted before it, from this batch or earlier ones,
  // stay in the table until a rollback.
  std::expected<void, std::string> write(std::span<const edges::NormalizedEdge> batch) override {
    for (const edges::NormalizedEdge& edge : batch) {
      if (auto inserted = insert_edge(connection_, edge); !inserted) return std::unexpected(inserted.error().message);
    }
    return {};
  }

 private:
  // Borrowed: the connection has to outlive the inserter, which here lives no longer than one
  // `index_file_edges` call.
  sqlite::Connection& connection_;
};

std::string skipping(std::string_view rel, std::string_view why) {
  return fmt::format("Skipping edge extraction for {}: {}", rel, why);
}

// The strings are moved, not copied, so `from` must not be read afterwards.
void append(std::vector<std::string>& to, std::vector<std::string>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The counts stay at zero, so a file whose rows are rolled back adds nothing to the totals.
EdgeFileOutcome skipped_outcome(std::string warning) {
  EdgeFileOutcome outcome;
  outcome.warnings.push_back(std::move(warning));
  outcome.skipped = true;
  return outcome;
}

// Replaces one changed file's rows: a skipped outcome means the caller must undo them all.
EdgeFileOutcome replace_edge_file(sqlite::Connection& connection, std::string_view journal, std::string_view rel,
                                  const std::string& absolute, std::int64_t mtime, EdgeResolver& resolver) {
  // A database error while replacing becomes a skipped outcome too, so it costs the scan this one
  // file and not the whole phase.
  if (auto deleted = delete_edge_file_rows(connection, rel); !deleted) {
    return skipped_outcome(skipping(rel, deleted.error().message));
  }
  EdgeFileOutcome outcome = index_file_edges(connection, journal, rel, absolute, resolver);
  if (outcome.skipped) return outcome;
  // A failure here discards the outcome built above, with its edge count and warnings, because the
  // rows it describes are about to be undone.
  if (auto recorded = record_edge_file_mtime(connection, rel, mtime); !recorded) {
    return skipped_outcome(skipping(rel, recorded.error().message));
  }
  return outcome;
}

}  // namespace

EdgeFileOutcome index_file_edges(sqlite::Connection& connection, std::string_view journal, std::string_view rel,
                                 const std::string& absolute, EdgeResolver& resolver) {
  // The resolver is reused from file to file, so its counter is zeroed before the extraction and
  // read back right after it; the outcome then holds this file's count alone, even when the file
  // ends up skipped.
  resolver.unresolved_names = 0;
  EdgeInserter inserter(connection);
  // A file too large to hold is skipped like one that fails: the caller rolls back the rows
  // it wrote before memory ran out.
  auto held = within_memory(
      [&] { return edges::extract_file_edges(std::filesystem::path(journal), rel, absolute, resolver, inserter); });
  EdgeFileOutcome outcome;
  outcome.unresolved_names = resolver.unresolved_names;
  if (!held) {
    outcome.warnings.push_back(skipping(rel, kNotHeldInMemory));
    outcome.skipped = true;
    return outcome;
  }
  // Two results are nested: the outer one is empty when memory ran out, the inner one carries the
  // extraction's own error. Only past both checks is there something extracted to look at.
  auto& extracted = *held;
  if (!extracted) {
    outcome.warnings.push_back(skipping(rel, edges::describe(extracted.error())));
    outcome.skipped = true;
    return outcome;
  }
  // Not marked as skipped, so the callers go on to record the file's time with no edges, and it is
  // not tried again until it changes.
  if (extracted->invalid_segment) {
    outcome.warnings.push_back(skipping(rel, "invalid segment key " + *extracted->invalid_segment));
    outcome.invalid_segment = true;
    return outcome;
  }
  // Set on success only: a skipped outcome reports zero edges even if some batches were inserted
  // before the failure.
  outcome.edges_inserted = extracted->edges;
  outcome.warnings = std::move(extracted->warnings);
  return outcome;
}

std::expected<void, sqlite::SqliteError> delete_edge_file_rows(sqlite::Connection& connection, std::string_view rel) {
  auto edges_rows = connection.cached("DELETE FROM edges WHERE path=?");
  if (!edges_rows) return std::unexpected(edges_rows.error());
  if (auto done = (*edges_rows)->bind_text(1, rel).run(); !done) return done;
  // For the marker's path the work ends here, so its `edge_files` row survives even if the path is
  // passed in like that of an ordinary file.
  if (rel == db::kEdgeSchemaMarker) return {};
  auto file_row = connection.cached("DELETE FROM edge_files WHERE path=?");
  if (!file_row) return std::unexpected(file_row.error());
  return (*file_row)->bind_text(1, rel).run();
}

std::expected<void, sqlite::SqliteError> record_edge_file_mtime(sqlite::Connection& connection, std::string_view rel,
                                                                std::int64_t mtime) {
  auto statement = connection.cached("REPLACE INTO edge_files(path, mtime) VALUES (?, ?)");
  if (!statement) return std::unexpected(statement.error());
  return (*statement)->bind_text(1, rel).bind_int(2, mtime).run();
}

std::expected<void, StoreError> scan_edge_phase(sqlite::Connection& connection, std::string_view journal,
                                                tarnwick_core_indexer::discovery::FileMap discovered, bool full,
                                                std::string_view today, ScanReport& report) {
  namespace segment = tarnwick_core_indexer::segment;
  // Applied both to the discovered files and, through `find_file_changes`, to the stored ones. If
  // only the discovered side were filtered, the stored files of earlier days would look vanished
  // and lose their edges.
  const auto historical = [&](std::string_view rel) { return !full && segment::is_historical_day(rel, today); };
  discovered.retain([&](const std::string& rel) { return !historical(rel); });

  auto stored = read_stored_files(connection, StoredTable::EdgeFiles, full ? std::string_view() : today);
  if (!stored) return std::unexpected(stored.error());
  // A file whose modification time cannot be read is passed over silently; the next scan looks again.
  const FileChanges changes = find_file_changes(discovered, *stored, historical);
  stored->clear();

  EdgeResolver resolver{std::filesystem::path(journal)};
  for (const ChangedFile& file : changes.changed) {
    // `file.entry` is an index into the discovered entries, so the list must not be filtered or
    // reordered once the changes have been found.
    const auto& entry = discovered.entries()[file.entry];
    report.edge_files_processed += 1;
    // A rollback brings back the file's old edges together with its old time. With 100 stored and
    // 120 found, a failed extraction leaves 100 in place, so the next scan still sees a difference
    // and tries again.
    auto savepoint = sqlite::Savepoint::begin(connection, "edge_file_replacement");
    if (!savepoint) return std::unexpected(from_sqlite(savepoint.error()));
    EdgeFileOutcome outcome =
        replace_edge_file(connection, journal, entry.rel, discovered.absolute(entry), file.mtime, resolver);
    auto ended = outcome.skipped ? savepoint->rollback() : savepoint->release();
    if (!ended) return std::unexpected(from_sqlite(ended.error()));
    if (outcome.skipped) {
      report.edge_files_skipped += 1;
    } else {
      report.edges_indexed += outcome.edges_inserted;
    }
    append(report.warnings, std::move(outcome.warnings));
  }
  // These deletions have no savepoint: an error ends the phase and leaves the undoing to the
  // caller's transaction.
  for (const std::string& path : changes.vanished) {
    if (auto deleted = delete_edge_file_rows(connection, path); !deleted) {
      return std::unexpected(from_sqlite(deleted.error()));
    }
  }
  // Assigned, whereas the other edge counts are added to what the report already holds.
  report.edge_files_removed = changes.vanished.size();
  return {};
}

// Trouble with a single file is counted and the loop goes on; a failed discovery or a failure to
// record a file's time ends the rebuild.
std::expected<EdgeRebuildReport, StoreError> extract_all_edge_files(sqlite::Connection& connection,
                                                                    std::string_view journal) {
  auto discovered = edges::discover_edge_files(journal);
  if (!discovered) return std::unexpected(Discovery{discovered.error()});
  EdgeResolver resolver{std::filesystem::path(journal)};
  EdgeRebuildReport report;
  for (const auto& entry : discovered->entries()) {
    const std::string absolute = discovered->absolute(entry);
    // Read before the extraction, so a file modified meanwhile is recorded with its earlier time
    // and a later scan can notice the difference.
    auto mtime = read_mtime(absolute);
    if (!mtime) {
      report.edge_files_skipped += 1;
      report.warnings.push_back(fmt::format("mtime read failed for {}: {}", entry.rel, mtime.error()));
      continue;
    }
    EdgeFileOutcome outcome = index_file_edges(connection, journal, entry.rel, absolute, resolver);
    // Counts files whose extraction was attempted, whatever came of it. Of three files, one with
    // an unreadable time, one failing extraction and one good, two are processed and two skipped.
    report.edge_files_processed += 1;
    report.edges_indexed += outcome.edges_inserted;
    report.unresolved_names += outcome.unresolved_names;
    if (outcome.skipped) report.edge_files_skipped += 1;
    if (outcome.invalid_segment) report.invalid_segment_files += 1;
    append(report.warnings, std::move(outcome.warnings));
    if (!outcome.skipped) {
      if (auto recorded = record_edge_file_mtime(connection, entry.rel, *mtime); !recorded) {
        return std::unexpected(from_sqlite(recorded.error()));
      }
    }
  }
  return report;
}

// The old rows are deleted before the extraction and there is no savepoint, so after an error only
// a rollback by the caller brings them back.
std::expected<void, StoreError> rescan_edge_file(sqlite::Connection& connection, std::string_view journal,
                                                 std::string_view rel, const std::string& absolute,
                                                 std::int64_t mtime, std::vector<std::string>& warnings) {
  EdgeResolver resolver{std::filesystem::path(journal)};
  if (auto deleted = delete_edge_file_rows(connection, rel); !deleted) {
    return std::unexpected(from_sqlite(deleted.error()));
  }
  EdgeFileOutcome outcome = index_file_edges(connection, journal, rel, absolute, resolver);
  // Appended before the check below, so that the error text includes the reason this file was
  // skipped, after any warnings the caller had already collected.
  append(warnings, std::move(outcome.warnings));
  if (outcome.skipped) {
    return std::unexpected(Message{fmt::format("{}", fmt::join(warnings, "; "))});
  }
  if (auto recorded = record_edge_file_mtime(connection, rel, mtime); !recorded) {
    return std::unexpected(from_sqlite(recorded.error()));
  }
  return {};
}

}  // namespace tarnwick_core_indexer_store::scan
