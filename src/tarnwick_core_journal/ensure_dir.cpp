/*
 * Creates a directory together with the ancestors it lacks, and reports failure as a labelled
 * error. `create_dir_all` tries the full path first and recurses to the parent only on ENOENT,
 * then retries. Directories already made stay in place when a later step fails.
 */
#include "tarnwick_core_journal/ensure_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/core.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_journal {
namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Parent of a path without trailing slashes, or empty when it has none.
std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  // For "/a/b//" the loop leaves `end` at 4, the search finds the slash at index 2, and the parent
  // is "/a".
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p: returns 0 or the errno of the first failure.
int create_dir_all(const std::string& path) {
  if (path.empty() || is_directory(path)) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  // Saved at once, because the later stat and mkdir calls can overwrite errno.
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_of(path);
    // A bare relative name has an empty parent, and "/" is its own parent, which would recurse
    // without end.
    if (parent.empty() || parent == path) return error;
    if (const int parent_error = create_dir_all(parent); parent_error != 0) return parent_error;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    error = errno;
  }
  // Someone else may have created it meanwhile.
  if (is_directory(path)) return 0;
  // A plain file at the path ends here with EEXIST.
  return error;
}

}  // namespace

std::string describe(const EnsureJournalDirError& error) {
  return fmt::format("could not create journal directory ({}): {}: {}", error.label,
                     tarnwick_core_support::utf8::to_lossy(error.path), error.source);
}

std::expected<void, EnsureJournalDirError> ensure_journal_dir_with_label(const std::string& path,
                                                                          const std::string& label) {
  if (path.empty()) return std::unexpected(EnsureJournalDirError{label, path, "empty path"});
  if (const int error = create_dir_all(path); error != 0) {
    return std::unexpected(EnsureJournalDirError{label, path, tarnwick_core_support::os_error_message(error)});
  }
  return {};
}

}  // namespace tarnwick_core_journal
