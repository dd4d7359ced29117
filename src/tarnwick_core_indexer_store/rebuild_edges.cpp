/*
 * Empties both edge tables and refills them from the journal's edge files within one transaction,
 * with the schema marker written between the two steps, and commits only when no file was skipped.
 */
#include "tarnwick_core_indexer_store/rebuild_edges.h"

#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/edge_phase.h"

namespace tarnwick_core_indexer_store::scan {

std::expected<EdgeRebuildReport, StoreError> rebuild_edges(std::string_view journal, db::IndexerLock* lock) {
  auto connection = db::open_index(journal, lock);
  if (!connection) return std::unexpected(connection.error());
  auto transaction = sqlite::Transaction::begin(*connection);
  if (!transaction) return std::unexpected(from_sqlite(transaction.error()));
  for (const char* sql : {"DELETE FROM edges", "DELETE FROM edge_files"}) {
    if (auto done = connection->exec(sql); !done) return std::unexpected(from_sqlite(done.error()));
  }
  if (auto marker = db::write_edge_schema_marker(*connection); !marker) return std::unexpected(marker.error());

  auto report = extract_all_edge_files(*connection, journal);
  if (!report) return std::unexpected(report.error());
  // One skipped file gives up the whole rebuild: with 1 skipped out of 200, the new rows of the
  // other 199 go too. The report still comes back as a value, so a caller learns this from
  // edge_files_skipped, not from an error.
  if (report->edge_files_skipped == 0) {
    if (auto committed = transaction->commit(); !committed) return std::unexpected(from_sqlite(committed.error()));
  } else {
    transaction->rollback();  // the old edge rows stay exactly as they were
  }
  return std::move(*report);
}

}  // namespace tarnwick_core_indexer_store::scan
