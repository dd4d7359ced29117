// Which directory is the journal, and where that answer came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_journal {

// Ordered by precedence; the numeric value is the source's code.
enum class JournalSource { Env = 0, Config = 1, Source = 2, Default = 3 };

// "env", "config", "source" or "default".
std::string_view label(JournalSource source);

struct ResolvedJournal {
  std::string path;  // raw bytes
  JournalSource source;
  bool operator==(const ResolvedJournal&) const = default;
};

// The normalised home directory: `home_env` when present (even empty), else `fallback`.
// Absent when neither is given or the chosen value starts with "~".
std::optional<std::string> discover_home(const std::optional<std::string>& home_env,
                                         const std::optional<std::string>& fallback);

// `directory` itself when it holds both "pyproject.toml" and ".git".
std::optional<std::string> detect_checkout_root(const std::string& directory);

// First of: a non-empty environment value, a configured text that is not blank, the
// checkout's "journal", the home's "journal". Touches no file.
ResolvedJournal resolve_journal_path(const std::optional<std::string>& env,
                                     const std::optional<std::string>& config,
                                     const std::optional<std::string>& checkout,
                                     const std::string& home);

}  // namespace tarnwick_core_journal
