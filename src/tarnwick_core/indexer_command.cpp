#include "tarnwick_core/indexer_command.h"

#include <fmt/core.h>

#include <ctime>

#include "tarnwick_core/cli_journal.h"
#include "tarnwick_core/output.h"
#include "tarnwick_core_indexer_store/db.h"
#include "tarnwick_core_indexer_store/indexer_lock.h"
#include "tarnwick_core_indexer_store/rebuild_edges.h"
#include "tarnwick_core_indexer_store/rescan_file.h"
#include "tarnwick_core_indexer_store/scan.h"
#include "tarnwick_core_support/exit_codes.h"

namespace tarnwick_core {
namespace {

using tarnwick_core_support::kExitDeclined;
using tarnwick_core_support::kExitFailure;

namespace store = tarnwick_core_indexer_store;

constexpr std::string_view kZeroEdgesHint =
    "Zero edges indexed: edges are talent-derived, and the --rescan-full edge phase remains modification-time "
    "incremental \xe2\x80\x94 run journal indexer --rebuild-edges to force full edge re-extraction.\n";

int fail(std::string_view step, const store::StoreError& error) {
  write_stderr_line(fmt::format("indexer {} failed: {}", step, store::describe(error)));
  return kExitFailure;
}

void print_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) write_stderr_line(fmt::format("warning: {}", warning));
}

// Today's local calendar date as %Y%m%d.
std::string local_day_key() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[16];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d", &local);
  return std::string(buffer, n);
}

}  // namespace

int run_indexer(const tarnwick_core_cli::Indexer& command) {
  const bool has_action = command.reset || command.rebuild_edges || command.rescan || command.rescan_full ||
                          command.rescan_file.has_value();
  if (!has_action) {
    return answer(std::string(tarnwick_core_cli::kUsageText), "", 0);
  }
  std::string journal;
  if (command.journal) {
    journal = *command.journal;  // an empty one is refused by each store step ("empty path")
  } else {
    auto resolved = resolve_cli_journal();
    if (!resolved) {
      print_journal_failure(resolved.error());
      return kExitFailure;
    }
    journal = std::move(resolved->path);
  }

  // Taken by the first step that opens the index, and held from there to the end of the
  // command: a second indexer of this journal waits there for the first. A step that ends
  // before opening the index (a declined file) never takes it, and writes nothing.
  store::db::IndexerLock lock(
      [] { write_stderr_line("indexer waiting for another indexer of this journal to finish"); });

  if (command.reset) {
    if (auto done = store::db::reset_index(journal, &lock); !done) return fail("reset", done.error());
  }
  if (command.rebuild_edges) {
    auto report = store::scan::rebuild_edges(journal, &lock);
    if (!report) return fail("edge rebuild", report.error());
    print_warnings(report->warnings);
    if (report->edge_files_skipped != 0) return kExitFailure;
  }
  if (command.rescan_file) {
    auto warnings = store::scan::rescan_file(journal, *command.rescan_file, &lock);
    if (!warnings) return fail("rescan-file", warnings.error());
    if (!*warnings) {
      write_stderr_line("indexer declined unsupported file");
      return kExitDeclined;
    }
    print_warnings(**warnings);
    return 0;
  }
  if (command.rescan || command.rescan_full) {
    auto report = store::scan::scan_journal(journal, command.rescan_full, local_day_key(), &lock);
    if (!report) return fail("scan", report.error());
    print_warnings(report->warnings);
    if (command.rescan_full && !command.reset && !command.rebuild_edges && report->edges_indexed == 0) {
      return answer(std::string(kZeroEdgesHint), "", 0);
    }
  }
  return 0;
}

}  // namespace tarnwick_core
