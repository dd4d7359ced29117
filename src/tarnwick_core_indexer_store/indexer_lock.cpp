#include "tarnwick_core_indexer_store/indexer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/core.h>

#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/shown_path.h"

namespace tarnwick_core_indexer_store::db {
namespace {

namespace bounded_file = tarnwick_core_support::bounded_file;
using tarnwick_core_support::UniqueFd;

// flock, with the interruptions of a signal retried.
int lock_file(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

StoreError lock_failure(const std::string& path, std::string_view what, int error_number) {
  return Io{fmt::format("lock file {} {}: {}", tarnwick_core_support::shown_path(path), what,
                        tarnwick_core_support::os_error_message(error_number))};
}

// Something other than a regular file at the lock's path: refused without being followed.
StoreError refused(const std::string& path) {
  struct stat info {};
  const bool link = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  return Message{fmt::format("lock file is {}: {}", link ? "a symbolic link" : "not a regular file",
                             tarnwick_core_support::shown_path(path))};
}

// Creates the missing lock file. O_EXCL never follows a link and fails on any name already
// there, so nothing is made outside the index directory; a file another indexer made
// meanwhile does as well as our own.
[[nodiscard]] std::expected<void, StoreError> create_lock_file(const std::string& path) {
  UniqueFd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (made.get() < 0 && errno != EEXIST) return std::unexpected(lock_failure(path, "could not be created", errno));
  return {};
}

// The lock file opened for reading, created first when missing.
[[nodiscard]] std::expected<UniqueFd, StoreError> open_lock_file(const std::string& path) {
  // A file removed again between its creation and the open is made anew, a few times over.
  int missing = ENOENT;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto opened = bounded_file::open_regular(path, bounded_file::Links::Refuse);
    if (opened) return std::move(opened->file);
    const bounded_file::ReadError& error = opened.error();
    if (error.kind == bounded_file::ReadError::Kind::NotRegularFile) return std::unexpected(refused(path));
    if (!error.missing()) return std::unexpected(lock_failure(path, "could not be opened", error.error_number));
    missing = error.error_number;
    if (auto made = create_lock_file(path); !made) return std::unexpected(made.error());
  }
  return std::unexpected(lock_failure(path, "could not be opened", missing));
}

}  // namespace

std::expected<void, StoreError> IndexerLock::hold(const std::string& index_dir) {
  if (held()) {
    tarnwick_core_support::check_invariant(index_dir == index_dir_, "indexer lock is held for another index");
    return {};
  }
  const std::string path = tarnwick_core_indexer::paths::join_path(index_dir, kIndexerLockFile);
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  const int busy = lock_file(file->get(), LOCK_EX | LOCK_NB);
  if (busy == EWOULDBLOCK) {
    if (on_wait_) on_wait_();
    if (const int failed = lock_file(file->get(), LOCK_EX); failed != 0) {
      return std::unexpected(lock_failure(path, "could not be locked", failed));
    }
  } else if (busy != 0) {
    return std::unexpected(lock_failure(path, "could not be locked", busy));
  }
  file_ = std::move(*file);
  index_dir_ = index_dir;
  return {};
}

}  // namespace tarnwick_core_indexer_store::db
