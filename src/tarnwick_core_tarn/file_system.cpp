/*
 * Wraps two POSIX calls so that failure comes back as an errno value; the caller keeps ownership
 * of the descriptor it passes.
 */
#include "tarnwick_core_tarn/file_system.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace tarnwick_core_tarn {

std::expected<std::string, int> read_to_end(int fd) {
  std::string content;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return content;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::expected<std::filesystem::path, int> canonical_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result, which must be freed after the copy. A path
  // that does not exist fails.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(errno);
  std::filesystem::path result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace tarnwick_core_tarn
