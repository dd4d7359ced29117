#include "tarnwick_core_tarn/stdin_provider.h"

#include <unistd.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {

std::string StdinError::describe() const {
  if (error_number == 0) return "stream did not contain valid UTF-8";
  return tarnwick_core_support::os_error_message(error_number);
}

std::expected<std::optional<std::string>, StdinError> RealStdinProvider::read_if_piped() {
  if (::isatty(STDIN_FILENO)) return std::nullopt;
  auto content = read_to_end(STDIN_FILENO);
  if (!content) return std::unexpected(StdinError{content.error()});
  if (!tarnwick_core_support::utf8::is_valid(*content)) return std::unexpected(StdinError{0});
  return std::move(*content);
}

}  // namespace tarnwick_core_tarn
