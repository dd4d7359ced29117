/*
 * Counts day directories in three stages: the journal directory, its `chronicle`, then one pass
 * over the entries. Absence means something different at each stage (no answer, zero, a skipped
 * entry), while any other system error ends the count and is returned as its errno.
 */
#include "tarnwick_core_tarn/journal_days.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_tarn {
namespace {

// Tests the shape, not the calendar: 20240230 passes as 20240229 does.
bool is_day_name(std::string_view name) {
  return name.size() == 8 && tarnwick_core_support::ascii::all_digits(name);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::expected<std::optional<std::uint64_t>, int> count_journal_days(const std::string& journal) {
  struct stat info {};
  if (::stat(journal.c_str(), &info) != 0) {
    // Other errors are passed on, for example ENOTDIR when a parent in the path is a regular file.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(errno);
  }
  if (!S_ISDIR(info.st_mode)) return std::nullopt;

  const std::filesystem::path chronicle = std::filesystem::path(journal) / "chronicle";
  if (::stat(chronicle.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::uint64_t{0};
    return std::unexpected(errno);
  }
  if (!S_ISDIR(info.st_mode)) return std::uint64_t{0};

  std::unique_ptr<DIR, DirCloser> dir(::opendir(chronicle.c_str()));
  if (!dir) return std::unexpected(errno);
  std::uint64_t days = 0;
  while (true) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Without this reset an old value would look like a read error.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      break;
    }
    if (!is_day_name(entry->d_name)) continue;
    // The entry's own metadata: a link to a directory is not a day.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while we looked
      return std::unexpected(errno);
    }
    if (S_ISDIR(info.st_mode)) ++days;
  }
  return days;
}

}  // namespace tarnwick_core_tarn
