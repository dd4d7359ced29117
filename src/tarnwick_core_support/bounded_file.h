// Reading a small whole file that another program wrote, without trusting it.
//
// Only a regular file is read: a FIFO, device or socket is refused before a read could block
// or run forever (it is opened non-blocking, and its type is checked both before opening and
// on the open descriptor, so a file swapped in between is caught too). No more than the
// caller's bound is ever read, so a runaway file costs at most that much memory.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_support::bounded_file {

// Bounds for the kinds of small files the system reads whole.
inline constexpr std::size_t kMarkerFileBytes = 64 * 1024;           // port files, markers
inline constexpr std::size_t kSettingsFileBytes = 4 * 1024 * 1024;   // configuration and state files

enum class Links { Follow, Refuse };

struct ReadError {
  enum class Kind { Os, NotRegularFile, TooLarge };
  Kind kind = Kind::Os;
  int error_number = 0;     // errno of the failing call, for Os
  std::size_t limit = 0;    // the bound, for TooLarge

  // The file (or a directory on its path) does not exist.
  bool missing() const;
};

// The operating system's text ("No such file or directory (os error 2)"), "not a regular
// file", or "file is larger than {limit} bytes".
std::string describe(const ReadError& error);

// The file opened for reading after the checks `read_file` makes (a regular file, looked at
// before opening and on the open descriptor; opened non-blocking), for a caller that reads it
// piece by piece under a bound of its own.
std::expected<UniqueFd, ReadError> open_regular(const std::filesystem::path& path, Links links = Links::Follow);

// The file's bytes, at most `max_bytes` of them. With `Links::Refuse` a symbolic link as the
// last component is refused as not a regular file.
std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                Links links = Links::Follow);

}  // namespace tarnwick_core_support::bounded_file
