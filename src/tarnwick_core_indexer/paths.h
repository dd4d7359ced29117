// Journal-relative paths: the text key under which every row of the index names a file.
//
// A journal-relative path is '/'-separated, with no empty, "." or ".." component. A path
// whose first component is a day key lives under the journal's `chronicle` directory; any
// other path lives directly under the journal. This is not the journal location resolved by
// the command line (tarnwick_core_journal); it only maps files inside a known journal.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_indexer::paths {

enum class JournalPathError { Empty, Absolute, Backslash, BadComponent };

std::string_view describe(JournalPathError error);

// The file that `rel` names inside `journal`.
[[nodiscard]] std::expected<std::string, JournalPathError> resolve_journal_path(std::string_view journal, std::string_view rel);

// The journal-relative path of `path`, or nothing when it is not under the journal or a
// component is not UTF-8. The `chronicle` prefix is tried first, so it never appears in the result.
std::optional<std::string> relative_to_journal(std::string_view journal, std::string_view path);

// `a` joined with `b` by one '/' (none added when `a` already ends with one or is empty).
std::string join_path(std::string_view a, std::string_view b);

}  // namespace tarnwick_core_indexer::paths
