// Content production: one journal file of a known family → the text chunks of the index.
// Pure: no file access, no database, no clock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/family.h"

namespace tarnwick_core_indexer::content {

struct IndexChunk {
  std::string text;
  bool operator==(const IndexChunk&) const = default;
};

struct ProducedChunks {
  std::vector<IndexChunk> chunks;     // in the order the store numbers them
  std::vector<std::string> warnings;  // the markdown chunker's, and one per JSON line too long to read
  std::optional<std::string> agent;   // replaces the agent the path gives, when present
  std::size_t left_out = 0;           // chunks the chunker's bound on their bytes left out
  bool operator==(const ProducedChunks&) const = default;
};

// `family` is what `classify` gave for `path`, which is journal-relative. Never fails:
// unreadable records are skipped, and a JSON line too long to read also gives a warning.
ProducedChunks produce_chunks(IndexFamily family, std::string_view path, std::string_view content);

}  // namespace tarnwick_core_indexer::content
