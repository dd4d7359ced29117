/*
 * Lists, compares, copies and removes directory trees through POSIX calls, handing errno back as
 * the error value. Comparing and copying both start from the same recursive listing of relative
 * paths, so they agree on which files count. Copying reads each file whole and writes it through a
 * temporary file that is renamed into place. Removal works from open directory descriptors instead
 * of full paths, emptying a directory before deleting it.
 */
#include "tarnwick_core_tarn/skills/skill_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "tarnwick_core_support/unique_fd.h"
#include "tarnwick_core_tarn/file_system.h"
#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;
using tarnwick_core_support::UniqueFd;

// How deep a skill directory may nest. A deeper path could not be named within PATH_MAX
// anyway; stopping there keeps the recursion of a listing or a removal bounded.
constexpr int kMaxDepth = 1024;

// The names in the open directory `fd`, without "." and ".."; `fd` stays open.
[[nodiscard]] std::expected<std::vector<std::string>, int> names_in(int fd) {
  // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over. It
  // shares its read position with `fd`, which must therefore be freshly opened: a second call on
  // it would start where this one stopped.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    ::close(copy);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on failure; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return std::unexpected(error);
  std::ranges::sort(names);
  return names;
}

[[nodiscard]] std::expected<void, int> collect_files(const fs::path& root, const fs::path& relative, std::vector<fs::path>& files,
                                                     int depth) {
  if (depth > kMaxDepth) return std::unexpected(ENAMETOOLONG);
  auto names = entry_names(relative.empty() ? root : root / relative);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    const fs::path entry = relative / name;
    // The kind comes from lstat, so a link to a directory is not descended into and a link cycle
    // cannot trap the recursion. With root "/s" and relative "a", the name "b" is examined at
    // "/s/a/b" and recorded as "a/b".
    auto kind = entry_kind(root / entry);
    if (!kind) return std::unexpected(kind.error());
    // The name was listed a moment ago, so it has been removed since; the listing fails rather
    // than come back incomplete.
    if (*kind == EntryKind::Missing) return std::unexpected(ENOENT);
    if (*kind == EntryKind::Directory) {
      if (auto nested = collect_files(root, entry, files, depth + 1); !nested) return nested;
    } else if (regular_file_exists(root / entry)) {
      files.push_back(entry);
    }
  }
  return {};
}

std::expected<std::string, int> read_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(errno);
  return read_to_end(fd.get());
}

// Empties and removes the directory `name` inside the open directory `parent_fd`.
[[nodiscard]] std::expected<void, int> remove_directory_at(int parent_fd, const char* name, int depth) {
  if (depth > kMaxDepth) return std::unexpected(ENAMETOOLONG);
  // Opening relative to `parent_fd` keeps the removal in the directory already held, even if a
  // path above it is renamed meanwhile. O_NOFOLLOW refuses a link put in place of the directory.
  UniqueFd fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  // The names are read in full before anything is deleted, so the deletions cannot disturb the
  // directory read.
  auto names = names_in(fd.get());
  if (!names) return std::unexpected(names.error());
  for (const std::string& entry : *names) {
    struct stat info {};
    if (::fstatat(fd.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return std::unexpected(errno);
    }
    if (S_ISDIR(info.st_mode)) {
      if (auto removed = remove_directory_at(fd.get(), entry.c_str(), depth + 1); !removed) return removed;
    } else if (::unlinkat(fd.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
      return std::unexpected(errno);
    }
  }
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<EntryKind, int> entry_kind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return EntryKind::Missing;
    return std::unexpected(errno);
  }
  if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
  if (S_ISLNK(info.st_mode)) return EntryKind::SymbolicLink;
  return EntryKind::Other;
}

std::expected<std::vector<std::string>, int> entry_names(const fs::path& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  return names_in(fd.get());
}

bool regular_file_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directory_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::expected<void, int> make_directories(const fs::path& directory) {
  // The parent of a one-component relative path is empty and means the current directory, so an
  // empty path succeeds.
  if (directory.empty() || directory_exists(directory)) return {};
  // The directory itself is tried first and parents are made only on ENOENT. For "/h/a/b" with
  // only "/h" present, the first mkdir fails, the recursion makes "/h/a", and the second mkdir
  // makes "b".
  if (::mkdir(directory.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT && directory.has_relative_path() && directory.parent_path() != directory) {
    if (auto parent = make_directories(directory.parent_path()); !parent) return parent;
    if (::mkdir(directory.c_str(), 0777) == 0) return {};
    error = errno;
  }
  // A trailing separator can end here too: for "a/b/" with "a" missing, the parent step already
  // makes "a/b" and the second mkdir reports EEXIST.
  if (directory_exists(directory)) return {};  // made by someone else meanwhile
  return std::unexpected(error);
}

std::expected<std::vector<fs::path>, int> file_list(const fs::path& directory) {
  std::vector<fs::path> files;
  if (auto collected = collect_files(directory, fs::path(), files, 0); !collected) {
    return std::unexpected(collected.error());
  }
  std::ranges::sort(files);
  return files;
}

std::expected<bool, int> same_files(const fs::path& left, const fs::path& right) {
  auto left_files = file_list(left);
  if (!left_files) return std::unexpected(left_files.error());
  auto right_files = file_list(right);
  if (!right_files) return std::unexpected(right_files.error());
  if (*left_files != *right_files) return false;
  for (const fs::path& file : *left_files) {
    auto left_bytes = read_file(left / file);
    if (!left_bytes) return std::unexpected(left_bytes.error());
    auto right_bytes = read_file(right / file);
    if (!right_bytes) return std::unexpected(right_bytes.error());
    if (*left_bytes != *right_bytes) return false;
  }
  return true;
}

std::expected<void, int> copy_files(const fs::path& source, const fs::path& target) {
  // Made before the source is listed, so a source without files still yields a directory. Files
  // already in the target but not in the source stay, and a failure midway keeps those copied so
  // far.
  if (auto made = make_directories(target); !made) return made;
  auto files = file_list(source);
  if (!files) return std::unexpected(files.error());
  for (const fs::path& file : *files) {
    const fs::path destination = target / file;
    if (auto made = make_directories(destination.parent_path()); !made) return made;
    auto bytes = read_file(source / file);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = write_file_atomically(destination, *bytes); !written) return written;
  }
  return {};
}

std::expected<void, int> write_file_atomically(const fs::path& destination, std::string_view bytes) {
  static std::atomic<unsigned long long> next_temporary{0};
  // rename cannot cross file systems, hence the same directory. The process id separates processes
  // and the counter separates calls within one: process 412 starts with ".tmp_412_0.tmp".
  const fs::path temporary =
      destination.parent_path() / fmt::format(".tmp_{}_{}.tmp", ::getpid(), next_temporary.fetch_add(1));
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(errno);
  // errno is passed as an argument and so is read before unlink can change it.
  const auto failed = [&temporary](int error) -> std::expected<void, int> {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  };
  if (!tarnwick_core_tarn_client::write_all(fd.get(), bytes)) return failed(errno);
  // Synced before the rename, so the destination's name is not given to contents that have yet to
  // reach the disk.
  if (::fsync(fd.get()) != 0) return failed(errno);
  // The umask may have narrowed the mode at creation.
  if (::fchmod(fd.get(), 0600) != 0) return failed(errno);
  // Closed by hand because close can still report a write error, which must stop the rename.
  if (fd.close() != 0) return failed(errno);
  if (::rename(temporary.c_str(), destination.c_str()) != 0) return failed(errno);
  return {};
}

std::expected<void, int> remove_tree(const fs::path& path) {
  fs::path parent = path.parent_path();
  // An empty path cannot be opened; "skills" alone lies in the current directory.
  if (parent.empty()) parent = ".";
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent_fd.get() < 0) return std::unexpected(errno);
  return remove_directory_at(parent_fd.get(), path.filename().c_str(), 0);
}

}  // namespace tarnwick_core_tarn::skills
