// Text reads for the indexer, through the bounded readers: a FIFO, device or socket where a
// journal file should be is a read failure, and so is a runaway file or a runaway line.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/bounded_lines.h"

namespace tarnwick_core_indexer::file_read {

// The largest whole-document file the indexer reads (markdown, single JSON documents, the
// talent files of a segment aggregate). Far above any such file a day produces, far below
// what would exhaust memory. JSON-lines files have no bound of their own: each line does.
inline constexpr std::size_t kIndexedFileBytes = 256 * 1024 * 1024;
// Entity files and the journal's configuration.
inline constexpr std::size_t kSettingsFileBytes = tarnwick_core_support::bounded_file::kSettingsFileBytes;

struct TextReadError {
  bool missing = false;    // the file does not exist
  std::string text;        // the system's error text, the bounded reader's refusal, or a note that the bytes are not UTF-8
  bool too_large = false;  // the file is larger than the bound asked for
};

// The whole file as UTF-8 text, at most `max_bytes` of it.
[[nodiscard]] std::expected<std::string, TextReadError> read_text(const std::filesystem::path& path, std::size_t max_bytes);

using Line = tarnwick_core_support::bounded_file::Line;

// A file read one line at a time, each line checked to be UTF-8: bytes that are not make the
// read fail, as they fail `read_text` of the whole file.
class TextLines {
 public:
  // Lines longer than `max_line_bytes` come as too long, their bytes never held.
  [[nodiscard]] static std::expected<TextLines, TextReadError> open(const std::filesystem::path& path, std::size_t max_line_bytes);
  // The next line (its text valid until the next call), or nothing at the end.
  [[nodiscard]] std::expected<std::optional<Line>, TextReadError> next();

 private:
  explicit TextLines(tarnwick_core_support::bounded_file::LineReader reader) : reader_(std::move(reader)) {}
  tarnwick_core_support::bounded_file::LineReader reader_;
};

}  // namespace tarnwick_core_indexer::file_read
