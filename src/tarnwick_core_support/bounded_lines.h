// Reading a file that another program wrote line by line, without trusting it: the same
// checks as the bounded whole-file reader, and a bound on each line rather than on the file,
// so a file of any length is read in the memory of its longest allowed line.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_support/bounded_file.h"
#include "tarnwick_core_support/unique_fd.h"

namespace tarnwick_core_support::bounded_file {

struct Line {
  std::string_view text;    // without its "\n"; empty for a line that was too long
  std::size_t number = 0;   // counted from 1, every line of the file counted
  bool too_long = false;    // longer than the bound: its bytes were passed over, never held
};

// The lines of a file split at "\n", in file order. A last line without "\n" is a line; a
// file that ends with "\n" has no empty line after it.
class LineReader {
 public:
  // Opens `path` (a regular file; see `open_regular`) for lines of at most `max_line_bytes`.
  [[nodiscard]] static std::expected<LineReader, ReadError> open(const std::filesystem::path& path, std::size_t max_line_bytes);

  // The next line, or nothing at the end of the file. A line's text stays valid until the
  // next call.
  [[nodiscard]] std::expected<std::optional<Line>, ReadError> next();

 private:
  LineReader(UniqueFd file, std::size_t max_line_bytes) : file_(std::move(file)), max_line_bytes_(max_line_bytes) {}
  // Reads more bytes after the unread ones; false at the end of the file.
  [[nodiscard]] std::expected<bool, ReadError> fill();

  UniqueFd file_;
  std::size_t max_line_bytes_;
  std::string buffer_;
  std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no "\n"
  std::size_t number_ = 0;
  bool passing_over_ = false;  // inside a line that is too long
  bool at_end_ = false;
};

// The same lines out of bytes already in memory: the line that starts at `offset` (which moves
// past it), or nothing at the end. `number` counts the lines given so far.
std::optional<Line> next_line(std::string_view bytes, std::size_t& offset, std::size_t& number,
                              std::size_t max_line_bytes);

}  // namespace tarnwick_core_support::bounded_file
