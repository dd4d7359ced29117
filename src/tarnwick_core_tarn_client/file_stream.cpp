/*
 * Hands out a file's bytes in pieces: read repeats any earlier failure, clips the buffer to what
 * is still owed, and has read_some fetch the bytes, here from a string.
 */
#include "tarnwick_core_tarn_client/file_stream.h"

#include <algorithm>
#include <cstring>

namespace tarnwick_core_tarn_client {

std::expected<std::size_t, IoError> FileStream::read(std::span<char> buffer) {
  if (failure_) return std::unexpected(*failure_);
  const std::uint64_t left = remaining();
  if (left == 0 || buffer.empty()) return 0;
  buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
  auto got = read_some(buffer);
  if (!got) {
    failure_ = got.error();
    return std::unexpected(*failure_);
  }
  // Zero bytes while some are still owed means the source ended early.
  if (*got == 0) {
    failure_ = IoError::unexpected_end_of_file();
    return std::unexpected(*failure_);
  }
  delivered_ += *got;
  return *got;
}

// The base takes the size before the move, since a base is initialised ahead of the members.
MemoryFileStream::MemoryFileStream(std::string bytes) : FileStream(bytes.size()), bytes_(std::move(bytes)) {}

std::expected<std::size_t, IoError> MemoryFileStream::read_some(std::span<char> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_.size() - offset_);
  std::memcpy(buffer.data(), bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace tarnwick_core_tarn_client
