// Reading a small whole file that another program wrote, without trusting it.
//
// Only a regular file is read: a FIFO, device or socket is refused before a read could block
// or run forever (it is opened non-blocking, and its type is checked both before opening and
// on the open descriptor, so a file swapped in between is caught too). No more than the
// caller's bound is ever read, so a runaway file costs at most that much memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_support::bounded_file {

// Bounds for the kinds of small files the system reads whole.
inline constexpr std::size_t kMarkerFileBytes = 64 * 1024;           // port files, markers
inline constexpr std::size_t kSettingsFileBytes = 4 * 1024 * 1024;   // configuration and state files
// A file whose content the system makes up as it is read (procfs, sysfs) reports a size of 0 or
// one that says nothing (sysfs: 4096); such a file, and any whose size reads 0, is read whole,
// up to this bound, to learn its true length.
inline constexpr std::size_t kUnsizedFileBytes = 64 * 1024 * 1024;

enum class Links { Follow, Refuse };

struct ReadError {
  enum class Kind { Os, NotRegularFile, TooLarge };
  Kind kind = Kind::Os;
  int error_number = 0;     // errno of the failing call, for Os; EISDIR for a directory, else 0, for NotRegularFile
  std::size_t limit = 0;    // the bound, for TooLarge

  // The file (or a directory on its path) does not exist.
  bool missing() const;
};

// The operating system's text ("No such file or directory (os error 2)"), "not a regular
// file", or "file is larger than {limit} bytes".
std::string describe(const ReadError& error);

// A regular file opened for reading, and its size as the open descriptor reports it.
struct OpenedFile {
  UniqueFd file;
  std::uint64_t size = 0;
  // It lies on a pseudo file system (procfs, sysfs and the like, told by the file system's type):
  // its content is made up as it is read, and `size` says nothing about its length.
  bool made_up_as_read = false;
};

// The file opened after the checks `read_file` makes (a regular file, both before opening and
// on the open descriptor), for a caller that reads it in pieces.
[[nodiscard]] std::expected<OpenedFile, ReadError> open_regular(const std::filesystem::path& path, Links links = Links::Follow);

// The rest of an open file, read to its end: at most `max_bytes`. `size_hint` (the file's size,
// or 0 when unknown) sizes the first read.
[[nodiscard]] std::expected<std::string, ReadError> read_to_end(int fd, std::uint64_t size_hint, std::size_t max_bytes);

// The file's bytes, at most `max_bytes` of them. With `Links::Refuse` a symbolic link as the
// last component is refused as not a regular file.
[[nodiscard]] std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                              Links links = Links::Follow);

}  // namespace tarnwick_core_support::bounded_file
