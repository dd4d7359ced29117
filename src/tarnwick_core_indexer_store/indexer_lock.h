// One indexer per journal at a time: an advisory lock on `indexer.lock` in the index
// directory. A second indexer of the same journal waits for the first to finish rather than
// competing with it for the database's write lock, where the busy timeout would make one of
// them give up files.
//
// The lock is taken where a command first opens the index, not when the command starts: a
// command that ends before that (a file declined or not found) writes nothing into the journal,
// and so also works on a journal it cannot write. Once taken it is held to the command's end.
//
// The lock file only has to be opened: it is opened for reading (flock needs no more, so a
// lock file made by another user does not stop one who can write the index), is created only
// when missing, and must be a regular file in the index directory. A symbolic link there is
// refused rather than followed, and a FIFO or device is never opened.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "tarnwick_core_indexer_store/store_error.h"
#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_indexer_store::db {

inline constexpr const char* kIndexerLockFile = "indexer.lock";

class IndexerLock {
 public:
  // `on_wait` is called once when another process holds the lock and this one waits for it.
  explicit IndexerLock(std::function<void()> on_wait) : on_wait_(std::move(on_wait)) {}

  // Takes the lock in `index_dir` (which exists), waiting for as long as another process holds
  // it; nothing when this one holds it already. The lock goes with the process, however it ends.
  [[nodiscard]] std::expected<void, StoreError> hold(const std::string& index_dir);

  bool held() const { return file_.get() >= 0; }

 private:
  std::function<void()> on_wait_;
  std::string index_dir_;  // where the held lock is; one command opens one index
  tarnwick_core_support::UniqueFd file_{-1};  // closing it releases the lock
};

}  // namespace tarnwick_core_indexer_store::db
