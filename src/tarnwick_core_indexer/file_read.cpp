#include "tarnwick_core_indexer/file_read.h"

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer::file_read {
namespace {

namespace bounded = tarnwick_core_support::bounded_file;

TextReadError read_error(const bounded::ReadError& error) {
  return TextReadError{error.missing(), bounded::describe(error), error.kind == bounded::ReadError::Kind::TooLarge};
}

TextReadError not_utf8() { return TextReadError{false, "stream did not contain valid UTF-8"}; }

}  // namespace

std::expected<std::string, TextReadError> read_text(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = bounded::read_file(path, max_bytes);
  if (!bytes) return std::unexpected(read_error(bytes.error()));
  if (!tarnwick_core_support::utf8::is_valid(*bytes)) return std::unexpected(not_utf8());
  return std::move(*bytes);
}

std::expected<TextLines, TextReadError> TextLines::open(const std::filesystem::path& path,
                                                       std::size_t max_line_bytes) {
  auto reader = bounded::LineReader::open(path, max_line_bytes);
  if (!reader) return std::unexpected(read_error(reader.error()));
  return TextLines(std::move(*reader));
}

std::expected<std::optional<Line>, TextReadError> TextLines::next() {
  auto line = reader_.next();
  if (!line) return std::unexpected(read_error(line.error()));
  // "\n" never lies inside a UTF-8 sequence, so the file is UTF-8 exactly when every line is;
  // the bytes of a line too long to keep are never looked at.
  if (*line && !tarnwick_core_support::utf8::is_valid((*line)->text)) return std::unexpected(not_utf8());
  return std::move(*line);
}

}  // namespace tarnwick_core_indexer::file_read
