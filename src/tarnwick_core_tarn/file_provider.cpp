#include "tarnwick_core_tarn/file_provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::IoError;

std::expected<std::string, IoError> RealFileProvider::read(const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError{errno});
  auto content = read_to_end(fd);
  ::close(fd);
  if (!content) return std::unexpected(IoError{content.error()});
  return std::move(*content);
}

std::expected<std::string, IoError> RealFileProvider::read_to_string(const std::filesystem::path& path) const {
  auto content = read(path);
  if (content && !tarnwick_core_support::utf8::is_valid(*content)) return std::unexpected(IoError{EILSEQ});
  return content;
}

bool RealFileProvider::exists(const std::filesystem::path& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool RealFileProvider::is_file(const std::filesystem::path& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::expected<std::filesystem::path, IoError> RealFileProvider::canonicalize(
    const std::filesystem::path& path) const {
  auto resolved = canonical_path(path);
  if (!resolved) return std::unexpected(IoError{resolved.error()});
  return std::move(*resolved);
}

}  // namespace tarnwick_core_tarn
