#include "tarnwick_core_support/os_error.h"

#include <cstring>

#include <fmt/core.h>

namespace tarnwick_core_support {

std::string os_error_message(int error_number) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, error_number);
}

}  // namespace tarnwick_core_support
