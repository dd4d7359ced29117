/*
 * Finds the journal directory for a command that was given no explicit path. resolve_cli_journal
 * tries its sources in order and stops at the first failure, returning it as a typed error.
 * print_journal_failure passes that error, or one from creating the directory, through describe
 * and writes it as one line.
 */
#include "tarnwick_core/cli_journal.h"

#include <cstdlib>

#include "tarnwick_core/output.h"
#include "tarnwick_core_journal/config.h"
#include "tarnwick_core_journal/location.h"
#include "tarnwick_core_journal/user_home.h"

namespace tarnwick_core {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// std::visit needs an overload here for each alternative of JournalResolveError, so a new
// alternative must get its text here too.
struct Describer {
  std::string operator()(const ConfigNotUtf8&) const { return "journal-path failed: config is not valid UTF-8"; }
  std::string operator()(const HomeUnavailable&) const {
    return "journal-path failed: could not determine home directory";
  }
  std::string operator()(const tarnwick_core_journal::EnsureJournalDirError& e) const {
    return tarnwick_core_journal::describe(e);
  }
};

}  // namespace

std::string describe(const JournalResolveError& error) { return std::visit(Describer{}, error); }

std::expected<LabelledJournal, JournalResolveError> resolve_cli_journal() {
  const std::optional<std::string> env = environment("TARNWICK_JOURNAL");
  // An empty variable counts as unset and falls through. A non-empty one returns before the home
  // or config is read, so it works even when those are unavailable.
  if (env && !env->empty()) return LabelledJournal{*env, "env"};

  const std::optional<std::string> home = tarnwick_core_journal::home_directory();
  if (!home) return std::unexpected(HomeUnavailable{});

  auto configured = tarnwick_core_journal::read_config_journal(*home);
  if (!configured) return std::unexpected(ConfigNotUtf8{});

  const auto resolved = tarnwick_core_journal::resolve_journal_path(env, *configured, std::nullopt, *home);
  return LabelledJournal{resolved.path, std::string(tarnwick_core_journal::label(resolved.source))};
}

void print_journal_failure(const JournalResolveError& error) { write_stderr_line(describe(error)); }

}  // namespace tarnwick_core
