// The text piped to `tarn` on standard input, read only when a command asks for it and no further
// than it asks.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

// Descriptor 0, read without a buffer of our own: a line is read a byte at a time, so what
// follows it stays in the pipe (or file) for whoever reads next.
class RealStdinProvider final : public tarnwick_core_tarn_client::StdinProvider {
 public:
  [[nodiscard]] std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError> read_line(
      std::size_t max_bytes) override;
  [[nodiscard]] std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError> read_rest(
      std::size_t max_bytes) override;

 private:
  bool is_terminal();
  std::optional<bool> terminal_{};
};

}  // namespace tarnwick_core_tarn
