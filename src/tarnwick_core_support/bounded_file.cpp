#include "tarnwick_core_support/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fmt/core.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_support::bounded_file {
namespace {

std::unexpected<ReadError> os_failure(int error_number) { return std::unexpected(ReadError{ReadError::Kind::Os, error_number, 0}); }
std::unexpected<ReadError> not_regular(mode_t mode) {
  return std::unexpected(ReadError{ReadError::Kind::NotRegularFile, S_ISDIR(mode) ? EISDIR : 0, 0});
}
std::unexpected<ReadError> too_large(std::size_t limit) { return std::unexpected(ReadError{ReadError::Kind::TooLarge, 0, limit}); }

// True when `fd` lies on a file system whose files the kernel makes up as they are read.
bool on_pseudo_file_system(int fd) {
#if defined(__linux__)
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  // The magic numbers are 32-bit; f_type is wider on some systems and signed.
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case BINFMTFS_MAGIC: return true;
    default: return false;
  }
#else
  (void)fd;
  return false;
#endif
}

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

std::expected<OpenedFile, ReadError> open_regular(const std::filesystem::path& path, Links links) {
  // Looked at before opening: opening a device can have effects of its own, and opening a FIFO
  // waits for a writer.
  struct stat info {};
  const int looked = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (looked != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular(info.st_mode);

  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP && links == Links::Refuse ? not_regular(S_IFLNK) : os_failure(errno);
  UniqueFd file(fd);
  // The path may name something else by now; the descriptor is what will be read.
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular(info.st_mode);
  const bool made_up = on_pseudo_file_system(file.get());
  return OpenedFile{.file = std::move(file), .size = static_cast<std::uint64_t>(info.st_size), .made_up_as_read = made_up};
}

std::expected<std::string, ReadError> read_to_end(int fd, std::uint64_t size_hint, std::size_t max_bytes) {
  // One byte more than the expected size, so the usual read is one call that also meets the
  // end; a file that grows meanwhile is read on, up to one byte past the bound. A short read of
  // a file with a size is its end; one that reported no size (made up as it is read, like
  // procfs) gives its content in pieces and is read until a read gives nothing.
  std::string content(static_cast<std::size_t>(std::min<std::uint64_t>(size_hint, max_bytes)) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) {
      if (used > max_bytes) return too_large(max_bytes);
      content.resize(std::min(std::max<std::size_t>(content.size() * 2, 4096), max_bytes + 1));
    }
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (size_hint > 0 && used < content.size()) break;
  }
  if (used > max_bytes) return too_large(max_bytes);
  content.resize(used);
  return content;
}

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes, Links links) {
  auto opened = open_regular(path, links);
  if (!opened) return std::unexpected(opened.error());
  if (opened->size > max_bytes) return too_large(max_bytes);
  return read_to_end(opened->file.get(), opened->size, max_bytes);
}

}  // namespace tarnwick_core_support::bounded_file
