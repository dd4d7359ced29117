// A local file read in pieces, for uploads that must not hold a whole file in memory. The size
// is taken when the file is opened and is all a reader ever gets: a file that grows meanwhile
// is cut there, one that shrinks fails with "unexpected end of file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "tarnwick_core_tarn_client/io_error.h"

namespace tarnwick_core_tarn_client {

class FileStream {
 public:
  explicit FileStream(std::uint64_t size) : size_(size) {}
  virtual ~FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // The size at open: exactly the number of bytes the reads deliver.
  std::uint64_t size() const { return size_; }
  std::uint64_t remaining() const { return size_ - delivered_; }

  // Fills the front of `buffer` with the next bytes and gives their count; 0 once `size` bytes
  // were delivered. The first failure is kept: the one who opened the stream learns it through
  // `failure` even after handing the stream to someone else (the transport).
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<char> buffer);
  const std::optional<IoError>& failure() const { return failure_; }

 protected:
  // The next bytes of the file, at most `buffer.size()`; 0 at its end.
  [[nodiscard]] virtual std::expected<std::size_t, IoError> read_some(std::span<char> buffer) = 0;

 private:
  std::uint64_t size_;
  std::uint64_t delivered_ = 0;
  std::optional<IoError> failure_{};
};

// A stream over bytes already in memory.
class MemoryFileStream final : public FileStream {
 public:
  explicit MemoryFileStream(std::string bytes);

 protected:
  [[nodiscard]] std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override;

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace tarnwick_core_tarn_client
