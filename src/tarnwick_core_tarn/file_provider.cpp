/*
 * Reads local files for commands, and turns each failure into an `IoError`. The reading methods
 * build on one another: `read_to_string` checks what `read` returns, and `read` drains the stream
 * that `open_stream` gives. That stream either owns a descriptor and reads on demand, or holds
 * content already read into memory. The path queries stand apart and open nothing.
 */
#include "tarnwick_core_tarn/file_provider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/unique_fd.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/file_system.h"

namespace tarnwick_core_tarn {

namespace bounded_file = tarnwick_core_support::bounded_file;
using tarnwick_core_tarn_client::FileStream;
using tarnwick_core_tarn_client::IoError;

namespace {

// A regular file's descriptor, owned; reads retry when interrupted.
class DescriptorFileStream final : public FileStream {
 public:
  DescriptorFileStream(tarnwick_core_support::UniqueFd file, std::uint64_t size)
      : FileStream(size), file_(std::move(file)) {}

 protected:
  std::expected<std::size_t, IoError> read_some(std::span<char> buffer) override {
    // Only EINTR goes round again. A result of 0 is passed on as a count, not as an error.
    for (;;) {
      const ssize_t got = ::read(file_.get(), buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(IoError{.error_number = errno, .while_reading = true});
    }
  }

 private:
  tarnwick_core_support::UniqueFd file_;
};

// A directory keeps its own error number (EISDIR); a FIFO, socket or device has none.
IoError io_error_of(const bounded_file::ReadError& error) {
  // With no error number to report, the description text carries the reason instead.
  if (error.kind == bounded_file::ReadError::Kind::NotRegularFile && error.error_number == 0) {
    return IoError{.text = bounded_file::describe(error)};
  }
  if (error.kind == bounded_file::ReadError::Kind::TooLarge) return IoError{.text = bounded_file::describe(error)};
  return IoError{.error_number = error.error_number};
}

}  // namespace

std::expected<std::string, IoError> RealFileProvider::read(const std::filesystem::path& path) const {
  auto stream = open_stream(path);
  if (!stream) return std::unexpected(std::move(stream.error()));
  // The buffer is sized once from the stream's size, so the loop below fills it in place and does
  // not grow it.
  std::string content(static_cast<std::size_t>((*stream)->size()), '\0');
  std::size_t used = 0;
  while (used < content.size()) {
    // A read may give fewer bytes than asked for, so each one continues at `used`.
    auto got = (*stream)->read(std::span<char>(content).subspan(used));
    if (!got) return std::unexpected(std::move(got.error()));
    used += *got;
  }
  return content;
}

std::expected<std::string, IoError> RealFileProvider::read_to_string(const std::filesystem::path& path) const {
  auto content = read(path);
  // A failed read skips the check and keeps its own error; only content that was read can become
  // EILSEQ.
  if (content && !tarnwick_core_support::utf8::is_valid(*content)) return std::unexpected(IoError{EILSEQ});
  return content;
}

std::expected<std::unique_ptr<FileStream>, IoError> RealFileProvider::open_stream(
    const std::filesystem::path& path) const {
  auto opened = bounded_file::open_regular(path);
  if (!opened) return std::unexpected(io_error_of(opened.error()));
  // Both conditions matter: a pseudo file may report a size that its content does not match, so a
  // nonzero size alone is not enough.
  if (opened->size > 0 && !opened->made_up_as_read) {
    return std::make_unique<DescriptorFileStream>(std::move(opened->file), opened->size);
  }
  // A file made up as it is read (procfs, sysfs), or one whose size reads 0, is read now, to learn
  // how many bytes it has.
  auto content = bounded_file::read_to_end(opened->file.get(), 0, bounded_file::kUnsizedFileBytes);
  if (!content) {
    IoError error = io_error_of(content.error());
    // The file is already open here, so the failure is marked as one of reading, as
    // `DescriptorFileStream` does.
    error.while_reading = true;
    return std::unexpected(std::move(error));
  }
  return std::make_unique<tarnwick_core_tarn_client::MemoryFileStream>(std::move(*content));
}

bool RealFileProvider::exists(const std::filesystem::path& path) const {
  struct stat info {};
  // stat follows links, so a dangling link counts as absent, and so does a path that cannot be
  // examined.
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
