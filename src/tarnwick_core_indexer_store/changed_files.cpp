#include "tarnwick_core_indexer_store/changed_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "tarnwick_core_support/os_error.h"

namespace tarnwick_core_indexer_store::scan {

FileChanges find_file_changes(const tarnwick_core_indexer::discovery::FileMap& discovered,
                              std::span<const StoredFile> stored,
                              const std::function<bool(std::string_view)>& left_alone) {
  FileChanges changes;
  const auto entries = discovered.entries();
  // Both lists are sorted by path, so one pass pairs each file with its stored row.
  auto row = stored.begin();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto mtime = read_mtime(discovered.absolute(entries[i]));
    if (!mtime) {
      changes.unreadable.push_back({i, std::move(mtime.error())});
      continue;
    }
    while (row != stored.end() && row->path < entries[i].rel) ++row;
    const bool known = row != stored.end() && row->path == entries[i].rel;
    if (known && row->mtime == *mtime) continue;
    changes.changed.push_back({i, *mtime, known});
  }
  auto entry = entries.begin();
  for (const StoredFile& stored_row : stored) {
    while (entry != entries.end() && entry->rel < stored_row.path) ++entry;
    const bool present = entry != entries.end() && entry->rel == stored_row.path;
    if (present || left_alone(stored_row.path)) continue;
    changes.vanished.push_back(stored_row.path);
  }
  return changes;
}

std::expected<std::int64_t, std::string> read_mtime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(tarnwick_core_support::os_error_message(errno));
  if (info.st_mtim.tv_sec < 0) return std::unexpected(std::string("modification time is before the Unix epoch"));
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace tarnwick_core_indexer_store::scan
