// The text piped to `tarn` on standard input.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace tarnwick_core_tarn {

struct StdinError {
  int error_number = 0;  // 0: the input was not UTF-8
  // "stream did not contain valid UTF-8", or the operating system's error
  std::string describe() const;
};

class StdinProvider {
 public:
  virtual ~StdinProvider() = default;
  // Nothing when standard input is a terminal; otherwise all of it, as UTF-8 text.
  virtual std::expected<std::optional<std::string>, StdinError> read_if_piped() = 0;
};

class RealStdinProvider final : public StdinProvider {
 public:
  std::expected<std::optional<std::string>, StdinError> read_if_piped() override;
};

}  // namespace tarnwick_core_tarn
