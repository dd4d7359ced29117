// Content production: one journal file of a known family → the text chunks of the index.
// Pure: no file access, no database, no clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_indexer::content {

struct IndexChunk {
  std::string text;
  bool operator==(const IndexChunk&) const = default;
};

struct ProducedChunks {
  std::vector<IndexChunk> chunks;     // in the order the store numbers them
  std::vector<std::string> warnings;  // only the markdown chunker reports any
  std::optional<std::string> agent;   // replaces the agent the path gives, when present
  bool operator==(const ProducedChunks&) const = default;
};

// `family` is a code from `classify` (0-14); `path` is journal-relative. Never fails:
// unreadable records are skipped. Families whose renderer is not part of this build yet
// produce no chunks (their agent is still given).
ProducedChunks produce_chunks(std::uint8_t family, std::string_view path, std::string_view content);

}  // namespace tarnwick_core_indexer::content
