// One indexer per journal at a time: an advisory lock on `indexer.lock` in the index
// directory, held for a whole `indexer` command. A second indexer of the same journal waits
// for the first to finish rather than competing with it for the database's write lock, where
// the busy timeout would make one of them give up files.
#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "tarnwick_core_indexer_store/store_error.h"
#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_indexer_store::db {

class IndexerLock {
 public:
  // Takes the lock, creating the index directory and the lock file when missing. When another
  // process holds it, calls `on_wait` once and waits for as long as that process holds it.
  // The lock goes with the process, however it ends.
  [[nodiscard]] static std::expected<IndexerLock, StoreError> acquire(std::string_view journal,
                                                                      const std::function<void()>& on_wait);

 private:
  explicit IndexerLock(tarnwick_core_support::UniqueFd file) : file_(std::move(file)) {}
  tarnwick_core_support::UniqueFd file_;  // closing it releases the lock
};

}  // namespace tarnwick_core_indexer_store::db
