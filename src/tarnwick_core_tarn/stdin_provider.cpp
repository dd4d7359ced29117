#include "tarnwick_core_tarn/stdin_provider.h"

#include <unistd.h>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::IoError;

namespace {

[[nodiscard]] std::expected<std::optional<std::string>, IoError> read_standard_input() {
  if (::isatty(STDIN_FILENO)) return std::nullopt;
  auto content = read_to_end(STDIN_FILENO);
  if (!content) return std::unexpected(IoError{content.error()});
  if (!tarnwick_core_support::utf8::is_valid(*content)) {
    return std::unexpected(IoError{0, "stream did not contain valid UTF-8"});
  }
  return std::move(*content);
}

}  // namespace

std::expected<std::optional<std::string>, IoError> RealStdinProvider::read_if_piped() {
  if (!answer_) answer_ = read_standard_input();
  return *answer_;
}

}  // namespace tarnwick_core_tarn
