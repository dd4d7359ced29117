/*
 * Compares the files found on disk with the rows in the store and sorts the differences into
 * changed, unreadable and vanished. Modification times are read first, on several threads when
 * there are many files; two passes over the sorted lists then follow, one from the files' side and
 * one from the store's. Both lists must be in the same byte order of paths, or the passes would
 * miss pairs.
 */
#include "tarnwick_core_indexer_store/changed_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "tarnwick_core_indexer/parallel_blocks.h"
#include "tarnwick_core_support/os_error.h"

namespace tarnwick_core_indexer_store::scan {

namespace {

// Below this many files one thread stats them all; above it, the waits on the file system
// overlap on a few threads.
constexpr std::size_t kFilesPerStatThread = 4096;
constexpr std::size_t kMaxStatThreads = 4;

using Mtime = std::expected<std::int64_t, std::string>;

std::vector<Mtime> read_mtimes(const tarnwick_core_indexer::discovery::FileMap& discovered) {
  const auto entries = discovered.entries();
  // Sized before the blocks run, so each thread assigns to the elements of its own range and the
  // vector never grows under another thread.
  std::vector<Mtime> mtimes(entries.size());
  tarnwick_core_indexer::for_each_block(entries.size(), kFilesPerStatThread, kMaxStatThreads,
                                        [&](std::size_t begin, std::size_t end) {
                                          for (std::size_t i = begin; i < end; ++i) {
                                            mtimes[i] = read_mtime(discovered.absolute(entries[i]));
                                          }
                                        });
  return mtimes;
}

}  // namespace

FileChanges find_file_changes(const tarnwick_core_indexer::discovery::FileMap& discovered,
                              std::span<const StoredFile> stored,
                              const std::function<bool(std::string_view)>& left_alone) {
  FileChanges changes;
  const auto entries = discovered.entries();
  std::vector<Mtime> mtimes = read_mtimes(discovered);
  // Both lists are sorted by path, so one pass pairs each file with its stored row.
  auto row = stored.begin();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Mtime& mtime = mtimes[i];
    if (!mtime) {
      // Such a file is not reported as changed, and since the second pass still finds its entry,
      // its stored rows do not count as vanished.
      changes.unreadable.push_back({i, std::move(mtime.error())});
      continue;
    }
    while (row != stored.end() && row->path < entries[i].rel) ++row;
    // With "a" and "c" stored and "b" and "c" discovered, "a" is stepped over, "b" is new and "c"
    // is known; "a" is left to the second pass.
    const bool known = row != stored.end() && row->path == entries[i].rel;
    // Any difference counts, an older time as well as a newer one, so a file put back from a
    // backup is indexed again.
    if (known && row->mtime == *mtime) continue;
    changes.changed.push_back({i, *mtime, known});
  }
  auto entry = entries.begin();
  for (const StoredFile& stored_row : stored) {
    while (entry != entries.end() && entry->rel < stored_row.path) ++entry;
    const bool present = entry != entries.end() && entry->rel == stored_row.path;
    // `left_alone` is asked only about paths that were not discovered.
    if (present || left_alone(stored_row.path)) continue;
    changes.vanished.push_back(stored_row.path);
  }
  return changes;
}

std::expected<std::int64_t, std::string> read_mtime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(tarnwick_core_support::os_error_message(errno));
  // Negative times are refused as errors, so a time returned here is zero or more.
  if (info.st_mtim.tv_sec < 0) return std::unexpected(std::string("modification time is before the Unix epoch"));
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace tarnwick_core_indexer_store::scan
