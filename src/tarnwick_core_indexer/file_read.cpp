#include "tarnwick_core_indexer/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick_core_indexer::file_read {

std::expected<std::string, ReadError> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ReadError{errno});
  // Read into a buffer one byte larger than the file's size, so the usual whole-file read is
  // one call that also sees the end of the file; a file that grew meanwhile is read on.
  struct stat info {};
  std::size_t capacity = 65536;
  if (::fstat(fd, &info) == 0 && info.st_size >= 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  std::string content(capacity, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(ReadError{error});
    }
    used += static_cast<std::size_t>(n);
    if (used < content.size() && S_ISREG(info.st_mode)) break;  // a short read of a regular file is its end
  }
  ::close(fd);
  content.resize(used);
  return content;
}

}  // namespace tarnwick_core_indexer::file_read
