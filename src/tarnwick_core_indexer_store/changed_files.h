// Which discovered files changed since the store last indexed them, and which stored files
// have vanished: one merge of two lists sorted by path, shared by the scan's chunk and edge
// phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/discovery.h"

namespace tarnwick_core_indexer_store::scan {

// A stored row: a journal-relative path and the modification time it was indexed at.
struct StoredFile {
  std::string path;
  std::int64_t mtime;
};

struct ChangedFile {
  std::size_t entry;  // index into the discovered entries
  std::int64_t mtime;
  bool stored;  // the store holds rows of the file to replace
};

// A discovered file whose modification time could not be read; the next scan looks again.
struct UnreadableFile {
  std::size_t entry;
  std::string message;
};

struct FileChanges {
  std::vector<ChangedFile> changed;        // in discovery order
  std::vector<UnreadableFile> unreadable;  // in discovery order
  std::vector<std::string> vanished;       // in stored order
};

// `stored` must be sorted by path bytes, as the discovered entries are. A stored path that
// was not discovered has vanished unless `left_alone` holds for it (a day the scan skips).
FileChanges find_file_changes(const tarnwick_core_indexer::discovery::FileMap& discovered,
                              std::span<const StoredFile> stored,
                              const std::function<bool(std::string_view)>& left_alone);

// Whole seconds since the epoch of the file's last modification (links followed), or the
// Io error's text.
[[nodiscard]] std::expected<std::int64_t, std::string> read_mtime(const std::string& path);

}  // namespace tarnwick_core_indexer_store::scan
