#include "tarnwick_core_indexer/file_read.h"

#include "tarnwick_core_support/utf8.h"

namespace tarnwick_core_indexer::file_read {

std::expected<std::string, TextReadError> read_text(const std::filesystem::path& path, std::size_t max_bytes) {
  namespace bounded = tarnwick_core_support::bounded_file;
  auto bytes = bounded::read_file(path, max_bytes);
  if (!bytes) return std::unexpected(TextReadError{bytes.error().missing(), bounded::describe(bytes.error())});
  if (!tarnwick_core_support::utf8::is_valid(*bytes)) {
    return std::unexpected(TextReadError{false, "stream did not contain valid UTF-8"});
  }
  return std::move(*bytes);
}

}  // namespace tarnwick_core_indexer::file_read
