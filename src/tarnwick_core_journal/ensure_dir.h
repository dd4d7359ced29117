// Creating the journal directory on request.
#pragma once

#include <expected>
#include <string>

namespace tarnwick_core_journal {

struct EnsureJournalDirError {
  std::string label;   // where the directory came from
  std::string path;    // raw bytes
  std::string source;  // the operating-system error's message
};

// "could not create journal directory (<label>): <path>: <cause>"
std::string describe(const EnsureJournalDirError& error);

// Creates `path` and its missing parents (mode 0777 less the umask); an existing
// directory is success.
[[nodiscard]] std::expected<void, EnsureJournalDirError> ensure_journal_dir_with_label(const std::string& path,
                                                                          const std::string& label);

}  // namespace tarnwick_core_journal
