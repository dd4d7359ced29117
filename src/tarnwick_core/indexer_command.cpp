#include "tarnwick_core/indexer_command.h"

#include "tarnwick_core/cli_journal.h"
#include "tarnwick_core/output.h"

namespace tarnwick_core {

int run_indexer(const tarnwick_core_cli::Indexer& command) {
  const bool has_action = command.reset || command.rebuild_edges || command.rescan || command.rescan_full ||
                          command.rescan_file.has_value();
  if (!has_action) {
    write_stdout(tarnwick_core_cli::kUsageText);
    return 0;
  }
  std::string journal;
  if (command.journal) {
    journal = *command.journal;
  } else {
    auto resolved = resolve_cli_journal();
    if (!resolved) {
      print_journal_failure(resolved.error());
      return 75;
    }
    journal = std::move(resolved->path);
  }
  // The index store is not part of this executable yet.
  write_stderr_line("indexer scan failed: index store unavailable");
  return 75;
}

}  // namespace tarnwick_core
