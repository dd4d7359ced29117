// The journal directory as the executable's own commands resolve it.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "tarnwick_core_journal/ensure_dir.h"

namespace tarnwick_core {

struct ConfigNotUtf8 {};
struct HomeUnavailable {};
using JournalResolveError =
    std::variant<ConfigNotUtf8, HomeUnavailable, tarnwick_core_journal::EnsureJournalDirError>;

// "journal-path failed: …" for the first two, the creation error's own message otherwise.
std::string describe(const JournalResolveError& error);

struct LabelledJournal {
  std::string path;
  std::string label;  // "env", "config", "source", "default" or "cli"
};

// TARNWICK_JOURNAL when set and not empty; otherwise the home, its config.toml and the
// home default. Creates nothing.
[[nodiscard]] std::expected<LabelledJournal, JournalResolveError> resolve_cli_journal();

// Prints a resolution failure on stderr; the caller exits 75. Shared by every command.
void print_journal_failure(const JournalResolveError& error);

}  // namespace tarnwick_core
