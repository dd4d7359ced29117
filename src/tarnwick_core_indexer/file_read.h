// Whole-file text reads for the indexer, through the bounded reader: a FIFO, device or
// socket where a journal file should be is a read failure, and so is a runaway file.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "tarnwick_core_support/bounded_file.h"

namespace tarnwick_core_indexer::file_read {

// The largest file the indexer reads: indexed files, edge sources and the transcripts speaker
// edges read. Far above any journal file a day produces, far below what would exhaust memory.
inline constexpr std::size_t kIndexedFileBytes = 256 * 1024 * 1024;
// Entity files and the journal's configuration.
inline constexpr std::size_t kSettingsFileBytes = tarnwick_core_support::bounded_file::kSettingsFileBytes;

struct TextReadError {
  bool missing = false;  // the file does not exist
  std::string text;      // the system's error text, the bounded reader's refusal, or a note that the bytes are not UTF-8
};

// The whole file as UTF-8 text, at most `max_bytes` of it.
std::expected<std::string, TextReadError> read_text(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tarnwick_core_indexer::file_read
