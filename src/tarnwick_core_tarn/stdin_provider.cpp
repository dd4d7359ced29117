#include "tarnwick_core_tarn/stdin_provider.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "tarnwick_core_support/out_of_memory.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::IoError;

namespace {

// Bytes asked of one read of the rest.
constexpr std::size_t kReadPiece = 64 * 1024;

// One read of descriptor 0 into `buffer`, retried when interrupted: the bytes read, 0 at the end.
[[nodiscard]] std::expected<std::size_t, IoError> read_some(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(IoError{errno});
  }
}

// The rest of descriptor 0, up to `max_bytes` bytes.
[[nodiscard]] std::expected<std::optional<std::string>, IoError> read_all(std::size_t max_bytes) {
  std::string content;
  while (content.size() < max_bytes) {
    const std::size_t used = content.size();
    const std::size_t piece = std::min(kReadPiece, max_bytes - used);
    // Doubling, but never past the bound: the text's memory stays within twice what was read and
    // within the bound itself.
    if (content.capacity() < used + piece) content.reserve(std::min(max_bytes, std::max(2 * content.capacity(), used + piece)));
    content.resize(used + piece);
    auto got = read_some(content.data() + used, piece);
    if (!got) return std::unexpected(std::move(got.error()));
    content.resize(used + *got);
    if (*got == 0) break;
  }
  return content;
}

}  // namespace

bool RealStdinProvider::is_terminal() {
  if (!terminal_) terminal_ = ::isatty(STDIN_FILENO) == 1;
  return *terminal_;
}

std::expected<std::optional<std::string>, IoError> RealStdinProvider::read_line(std::size_t max_bytes) {
  if (is_terminal()) return std::nullopt;
  std::string line;
  while (line.size() < max_bytes) {
    char byte = 0;
    auto got = read_some(&byte, 1);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    line.push_back(byte);
    if (byte == '\n') break;
  }
  return line;
}

std::expected<std::optional<std::string>, IoError> RealStdinProvider::read_rest(std::size_t max_bytes) {
  if (is_terminal()) return std::nullopt;
  try {
    return read_all(max_bytes);
  } catch (const std::bad_alloc&) {
    // What was read is freed by now, which leaves room for the message.
    return std::unexpected(IoError{.text = std::string(tarnwick_core_support::out_of_memory::kNotEnoughMemory)});
  }
}

}  // namespace tarnwick_core_tarn
