// The text piped to `tarn` on standard input, read only when a command asks for it.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

// Descriptor 0 is read on the first call, to its end; every later call gives the same answer.
class RealStdinProvider final : public tarnwick_core_tarn_client::StdinProvider {
 public:
  [[nodiscard]] std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError> read_if_piped() override;

 private:
  std::optional<std::expected<std::optional<std::string>, tarnwick_core_tarn_client::IoError>> answer_{};
};

}  // namespace tarnwick_core_tarn
