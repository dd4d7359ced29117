#include "tarnwick_core_tarn/file_provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::FileStream;
using tarnwick_core_tarn_client::IoError;

namespace {

// A regular file's descriptor, owned; reads retry when interrupted.
class DescriptorFileStream final : public FileStream {
 public:
  DescriptorFileStream(int fd, std::uint64_t size) : FileStream(size), fd_(fd) {}
  ~DescriptorFileStream() override { ::close(fd_); }

 protected:
  std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(IoError{errno});
    }
  }

 private:
  int fd_;
};

}  // namespace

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

std::expected<std::unique_ptr<FileStream>, IoError> RealFileProvider::open_stream(
    const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError{errno});
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(IoError{error});
  }
  if (S_ISREG(info.st_mode)) {
    return std::make_unique<DescriptorFileStream>(fd, static_cast<std::uint64_t>(info.st_size));
  }
  // A directory fails here with the error its first read gives (EISDIR), as `read` does.
  auto content = read_to_end(fd);
  ::close(fd);
  if (!content) return std::unexpected(IoError{content.error()});
  return std::make_unique<tarnwick_core_tarn_client::MemoryFileStream>(std::move(*content));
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
