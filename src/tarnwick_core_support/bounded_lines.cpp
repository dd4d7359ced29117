#include "tarnwick_core_support/bounded_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwick_core_support::bounded_file {
namespace {

// Bytes asked of the system per read.
constexpr std::size_t kReadBytes = 1024 * 1024;

// Whether `text`, a line without its "\n", is longer than the bound. The "\r" of a "\r\n"
// ending is the line's ending, not its text: the same record is kept whichever ending it has.
bool over_bound(std::string_view text, std::size_t max_line_bytes, bool ended) {
  if (ended && text.ends_with('\r')) text.remove_suffix(1);
  return text.size() > max_line_bytes;
}

}  // namespace

std::expected<LineReader, ReadError> LineReader::open(const std::filesystem::path& path, std::size_t max_line_bytes) {
  auto file = open_regular(path);
  if (!file) return std::unexpected(file.error());
  return LineReader(std::move(file->file), max_line_bytes);
}

std::expected<bool, ReadError> LineReader::fill() {
  // The unread bytes move to the front, so the buffer never holds more than one line and one read.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < end_ + kReadBytes) buffer_.resize(end_ + kReadBytes);
  for (;;) {
    const ssize_t n = ::read(file_.get(), buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{ReadError::Kind::Os, errno, 0});
    }
    end_ += static_cast<std::size_t>(n);
    return n > 0;
  }
}

std::expected<std::optional<Line>, ReadError> LineReader::next() {
  for (;;) {
    const std::string_view unread(buffer_.data() + begin_, end_ - begin_);
    const std::size_t newline = unread.find('\n', scanned_);
    if (newline != std::string_view::npos) {
      const bool too_long = passing_over_ || over_bound(unread.substr(0, newline), max_line_bytes_, true);
      Line line{too_long ? std::string_view() : unread.substr(0, newline), ++number_, too_long};
      begin_ += newline + 1;
      scanned_ = 0;
      passing_over_ = false;
      return line;
    }
    scanned_ = unread.size();
    if (unread.size() > max_line_bytes_ + 1) {
      // Too long to be a line we keep even with a "\r\n" ending: its bytes are dropped as they come.
      passing_over_ = true;
      begin_ = end_;
      scanned_ = 0;
    }
    if (at_end_) {
      if (unread.empty() && !passing_over_) return std::optional<Line>();
      const bool too_long = passing_over_ || over_bound(unread, max_line_bytes_, false);
      Line line{too_long ? std::string_view() : unread, ++number_, too_long};
      begin_ = end_;
      scanned_ = 0;
      passing_over_ = false;
      return line;
    }
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    at_end_ = !*more;
  }
}

std::optional<Line> next_line(std::string_view bytes, std::size_t& offset, std::size_t& number,
                              std::size_t max_line_bytes) {
  if (offset >= bytes.size()) return std::nullopt;
  std::size_t end = bytes.find('\n', offset);
  if (end == std::string_view::npos) end = bytes.size();
  const std::string_view text = bytes.substr(offset, end - offset);
  const bool too_long = over_bound(text, max_line_bytes, end < bytes.size());
  offset = end + 1;
  return Line{too_long ? std::string_view() : text, ++number, too_long};
}

}  // namespace tarnwick_core_support::bounded_file
