/*
 * Checks that files are read whole only when they are regular and within a byte limit, and that
 * failures carry a usable kind and error number. A table drives read_file over ordinary files,
 * links and special files made in a temporary directory. Files under /proc then cover sizes
 * reported as 0, using read_file as well as its separate steps, open_regular followed by
 * read_to_end.
 */
#include "tarnwick_core_support/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "support/temp_dir.h"

namespace tarnwick_core_support::bounded_file {
namespace {

using tarnwick_test::TempDir;

// An empty `error` means the read must succeed and give `expected`. An `error_number` of 0 means
// the number is not checked.
struct ReadCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // returns the path to read
  std::size_t max_bytes;
  Links links;
  std::string expected;                 // when it reads
  std::optional<ReadError::Kind> error;  // when it fails
  int error_number = 0;
};

// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a reader
// that opens it plainly would hang the test.
std::string fifo(const TempDir& dir) {
  const std::string path = dir / "fifo";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// The target need not lie in `dir`, which lets a case point at a device.
std::string link_to(const TempDir& dir, const std::string& target) {
  const std::string path = dir / "link";
  EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  return path;
}

// Binding is what creates the file, and it stays on disk after the descriptor is closed.
std::string socket_file(const TempDir& dir) {
  const std::string path = dir / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the last byte is left out of the copy, so the path stays terminated
  // even if cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  return path;
}

// The limit is inclusive: 8 bytes pass a limit of 8 and 9 do not. A link to /dev/zero is judged by
// its target, an endless device, while Links::Refuse turns down even a link to a good file.
const ReadCase kCases[] = {
    {"regular", [](const TempDir& d) { return d.write("a", "hello"); }, 16, Links::Follow, "hello", {}},
    {"empty", [](const TempDir& d) { return d.write("a", ""); }, 16, Links::Follow, "", {}},
    {"exactly the bound", [](const TempDir& d) { return d.write("a", "12345678"); }, 8, Links::Follow, "12345678", {}},
    {"one byte over", [](const TempDir& d) { return d.write("a", "123456789"); }, 8, Links::Follow, "",
     ReadError::Kind::TooLarge},
    {"missing", [](const TempDir& d) { return d / "nothing"; }, 16, Links::Follow, "", ReadError::Kind::Os, ENOENT},
    {"directory", [](const TempDir& d) { return d.mkdir("dir"); }, 16, Links::Follow, "",
     ReadError::Kind::NotRegularFile, EISDIR},
    {"fifo without a writer", fifo, 16, Links::Follow, "", ReadError::Kind::NotRegularFile},
    {"link to /dev/zero", [](const TempDir& d) { return link_to(d, "/dev/zero"); }, 16, Links::Follow, "",
     ReadError::Kind::NotRegularFile},
    {"socket", socket_file, 16, Links::Follow, "", ReadError::Kind::NotRegularFile},
    {"link followed", [](const TempDir& d) { return link_to(d, d.write("a", "via link")); }, 16, Links::Follow,
     "via link", {}},
    {"link refused", [](const TempDir& d) { return link_to(d, d.write("a", "via link")); }, 16, Links::Refuse, "",
     ReadError::Kind::NotRegularFile},
};

TEST(BoundedFile, ReadsOnlyRegularFilesWithinTheBound) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases reuse names such as "a" and "link", so each one needs an empty directory.
    const TempDir dir;
    const auto result = read_file(c.make(dir), c.max_bytes, c.links);
    if (!c.error) {
      ASSERT_TRUE(result.has_value()) << describe(result.error());
      EXPECT_EQ(*result, c.expected);
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, *c.error);
    if (c.error_number != 0) {
      EXPECT_EQ(result.error().error_number, c.error_number);
    }
  }
}

TEST(BoundedFile, LargeFileReadWhole) {
  const TempDir dir;
  // 3 MiB and 17 bytes, so the content does not end on a round block size and a dropped tail would
  // show.
  const std::string content(3 * 1024 * 1024 + 17, 'x');
  const auto result = read_file(dir.write("big", content), kSettingsFileBytes);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, content);
}

// procfs reports a size of 0 for files with content: they are read to their end, within the bound.
TEST(BoundedFile, FilesWithoutASizeAreReadToTheirEnd) {
  struct stat info {};
  ASSERT_EQ(::stat("/proc/self/status", &info), 0);
  // The rest of the test depends on this: the file has content although its size says 0.
  ASSERT_EQ(info.st_size, 0);
  const auto status = read_file("/proc/self/status", kUnsizedFileBytes);
  ASSERT_TRUE(status.has_value()) << describe(status.error());
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_NE(status->find("\nPid:"), std::string::npos);
  // The reported size of 0 is within 16, so the limit has to be applied to the bytes actually
  // read.
  const auto bounded = read_file("/proc/self/status", 16);
  ASSERT_FALSE(bounded.has_value());
  EXPECT_EQ(bounded.error().kind, ReadError::Kind::TooLarge);

  // This file also reports size 0, but reading it at offset 0 fails, since nothing is mapped at
  // address 0. The failure must come back as an error and not pass for an empty file.
  auto opened = open_regular("/proc/self/mem");
  ASSERT_TRUE(opened.has_value()) << describe(opened.error());
  EXPECT_EQ(opened->size, 0u);
  const auto mem = read_to_end(opened->file.get(), 0, kUnsizedFileBytes);
  ASSERT_FALSE(mem.has_value());
  EXPECT_EQ(mem.error().kind, ReadError::Kind::Os);
  EXPECT_EQ(mem.error().error_number, EIO);
}

TEST(BoundedFile, Describe) {
  EXPECT_EQ(describe(ReadError{ReadError::Kind::Os, ENOENT, 0}), "No such file or directory (os error 2)");
  EXPECT_EQ(describe(ReadError{ReadError::Kind::NotRegularFile, 0, 0}), "not a regular file");
  EXPECT_EQ(describe(ReadError{ReadError::Kind::TooLarge, 0, 4096}), "file is larger than 4096 bytes");
  // Only absence counts as missing. A file that exists but may not be opened (EACCES) does not.
  EXPECT_TRUE((ReadError{ReadError::Kind::Os, ENOENT, 0}).missing());
  EXPECT_FALSE((ReadError{ReadError::Kind::Os, EACCES, 0}).missing());
}

}  // namespace
}  // namespace tarnwick_core_support::bounded_file
