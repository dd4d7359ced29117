/*
 * Sends text straight to the stderr descriptor, going on with the unwritten rest after a short
 * write; an interrupted call is repeated, another failure drops the remainder.
 */
#include "tarnwick_core_vorn/stderr_line.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick_core_vorn::stderr_line {

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a broken stderr
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tarnwick_core_vorn::stderr_line
