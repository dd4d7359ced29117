#include "tarnwick_core_support/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fmt/core.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_support::bounded_file {
namespace {

std::unexpected<ReadError> os_failure(int error_number) { return std::unexpected(ReadError{ReadError::Kind::Os, error_number, 0}); }
std::unexpected<ReadError> not_regular() { return std::unexpected(ReadError{ReadError::Kind::NotRegularFile, 0, 0}); }
std::unexpected<ReadError> too_large(std::size_t limit) { return std::unexpected(ReadError{ReadError::Kind::TooLarge, 0, limit}); }

}  // namespace

bool ReadError::missing() const { return kind == Kind::Os && error_number == ENOENT; }

std::string describe(const ReadError& error) {
  switch (error.kind) {
    case ReadError::Kind::Os: return os_error_message(error.error_number);
    case ReadError::Kind::NotRegularFile: return "not a regular file";
    case ReadError::Kind::TooLarge: return fmt::format("file is larger than {} bytes", error.limit);
  }
  return "not a regular file";
}

std::expected<UniqueFd, ReadError> open_regular(const std::filesystem::path& path, Links links) {
  // Looked at before opening: opening a device can have effects of its own.
  struct stat info {};
  const int looked = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (looked != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular();

  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP && links == Links::Refuse ? not_regular() : os_failure(errno);
  UniqueFd file(fd);
  // The path may name something else by now; the descriptor is what will be read.
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular();
  return file;
}

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes, Links links) {
  // The size is looked at before opening too, so a runaway file is refused without a read.
  struct stat info {};
  const int looked = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (looked == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return too_large(max_bytes);
  }
  auto opened = open_regular(path, links);
  if (!opened) return std::unexpected(opened.error());
  const UniqueFd file = std::move(*opened);
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large(max_bytes);

  // One byte more than the file's size, so the usual read is one call that also meets the
  // end; a file that grows meanwhile is read on, up to one byte past the bound.
  std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) {
      if (used > max_bytes) return too_large(max_bytes);
      content.resize(std::min(content.size() * 2, max_bytes + 1));
    }
    const ssize_t n = ::read(file.get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used < content.size()) break;  // a short read of a regular file is its end
  }
  if (used > max_bytes) return too_large(max_bytes);
  content.resize(used);
  return content;
}

}  // namespace tarnwick_core_support::bounded_file
