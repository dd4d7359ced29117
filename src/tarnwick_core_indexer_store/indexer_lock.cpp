#include "tarnwick_core_indexer_store/indexer_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer_store/db.h"

namespace tarnwick_core_indexer_store::db {
namespace {

// flock, with the interruptions of a signal retried.
int lock_file(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::expected<IndexerLock, StoreError> IndexerLock::acquire(std::string_view journal,
                                                            const std::function<void()>& on_wait) {
  auto dir = make_index_directory(journal);
  if (!dir) return std::unexpected(dir.error());
  const std::string path = tarnwick_core_indexer::paths::join_path(*dir, "indexer.lock");
  tarnwick_core_support::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (file.get() < 0) return std::unexpected(io_error(errno));
  const int busy = lock_file(file.get(), LOCK_EX | LOCK_NB);
  if (busy == EWOULDBLOCK) {
    on_wait();
    if (const int failed = lock_file(file.get(), LOCK_EX); failed != 0) return std::unexpected(io_error(failed));
  } else if (busy != 0) {
    return std::unexpected(io_error(busy));
  }
  return IndexerLock(std::move(file));
}

}  // namespace tarnwick_core_indexer_store::db
