/*
 * Runs one command line from raw arguments to exit code. main first ignores SIGPIPE, then either
 * hands the process to the `tarn` front end, when the first argument is an identity word, or
 * parses the arguments and visits the resulting command with Dispatcher. Commands that need a
 * journal get it from resolve_cli_journal, and failures are printed on stderr before the exit code
 * is returned.
 */
#include "tarnwick_core/entry.h"

#include <fmt/core.h>

#include "tarnwick_core/cli_journal.h"
#include "tarnwick_core/indexer_command.h"
#include "tarnwick_core/output.h"
#include "tarnwick_core_cli/args.h"
#include "tarnwick_core_journal/ensure_dir.h"
#include "tarnwick_core_support/exit_codes.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/front_end.h"
#include "tarnwick_core_tarn_client/sigpipe.h"
#include "tarnwick_core_vorn/service_process.h"

namespace tarnwick_core {
namespace {

using tarnwick_core_support::kExitFailure;
using tarnwick_core_support::kExitUsage;

int run_journal_path(const tarnwick_core_cli::JournalPath& command) {
  LabelledJournal journal;
  if (command.journal) {
    // A path from the command line skips resolution, so neither the environment nor the home is
    // consulted.
    journal = {*command.journal, "cli"};
  } else {
    auto resolved = resolve_cli_journal();
    if (!resolved) {
      print_journal_failure(resolved.error());
      return kExitFailure;
    }
    journal = std::move(*resolved);
  }
  if (command.create) {
    // Creation runs before the answer is printed, so a failure leaves stdout empty. Its error
    // converts to JournalResolveError and shares the printer used for resolution.
    if (auto created = tarnwick_core_journal::ensure_journal_dir_with_label(journal.path, journal.label); !created) {
      print_journal_failure(created.error());
      return kExitFailure;
    }
  }
  // The path may hold bytes that are not UTF-8, so the printed text can differ from the path used
  // above. With `--journal /data/j` the line is "cli", a tab, then "/data/j".
  return answer(fmt::format("{}\t{}\n", journal.label, tarnwick_core_support::utf8::to_lossy(journal.path)), "", 0);
}

int run_vorn_service(const tarnwick_core_cli::VornService& command) {
  auto journal = resolve_cli_journal();
  if (!journal) {
    print_journal_failure(journal.error());
    return kExitFailure;
  }
  // --debug wins when both flags are given: `-v -d` gives 2, `-v` alone 1, neither 0.
  const int verbosity = command.debug ? 2 : command.verbose ? 1 : 0;
  namespace service = tarnwick_core_vorn::service_process;
  if (auto ended = service::run_native_service(std::move(journal->path), verbosity); !ended) {
    write_stderr_line(fmt::format("vorn service failed: {}", service::describe(ended.error())));
    return kExitFailure;
  }
  return 0;
}

struct Dispatcher {
  int operator()(const tarnwick_core_cli::Usage&) const {
    return answer("", std::string(tarnwick_core_cli::kUsageText), kExitUsage);
  }
  int operator()(const tarnwick_core_cli::Version&) const {
    return answer(tarnwick_core_cli::version_line(tarnwick_core_cli::kVersion), "", 0);
  }
  int operator()(const tarnwick_core_cli::JournalPath& c) const { return run_journal_path(c); }
  int operator()(const tarnwick_core_cli::Indexer& c) const { return run_indexer(c); }
  int operator()(const tarnwick_core_cli::VornService& c) const { return run_vorn_service(c); }
};

}  // namespace

int main(std::vector<std::string> args) {
  // A reader that goes away must end a write with an error value, never kill the process: every
  // command, `tarn` and the relay service included, runs with SIGPIPE ignored.
  tarnwick_core_tarn_client::ignore_sigpipe();
  // Only these two exact words, in first place, switch to the front end. Any other identity value
  // goes to evaluate_args, which answers with Usage.
  if (!args.empty() && (args[0] == "__tarnwick_identity=tarnwick" || args[0] == "__tarnwick_identity=tarn")) {
    const std::string name = args[0] == "__tarnwick_identity=tarnwick" ? "tarnwick" : "tarn";
    // The identity word is removed so the front end sees only the arguments after it. The name is
    // chosen first because args[0] changes here.
    args.erase(args.begin());
    return tarnwick_core_tarn::run(name, std::move(args));
  }
  return std::visit(Dispatcher{}, tarnwick_core_cli::evaluate_args(args));
}

}  // namespace tarnwick_core
