/*
 * Finds day keys and segment keys in path texts and turns a segment's start time into a time of
 * day. time_bucket relies on segment_parse, which looks for a day piece and then for a later piece
 * that holds a segment key. segment_key accepts a key inside a longer text, while
 * parse_segment_name wants the whole piece to be one, with a valid clock time. All of this works
 * on the text alone, without looking at the disk.
 */
#include "tarnwick_core_indexer/segment.h"

#include <string>
#include <vector>

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::segment {
namespace {

using tarnwick_core_support::ascii::is_digit;

bool is_word_byte(char c) { return tarnwick_core_support::ascii::is_alnum(c) || c == '_'; }

int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// A segment directory name: HHMMSS_<digits> and nothing else, with a valid clock time.
std::optional<SegmentTime> parse_segment_name(std::string_view name) {
  // The first underscore at index 6 also proves that the six bytes read next exist.
  if (name.find('_') != 6) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!is_digit(name[i])) return std::nullopt;
  }
  // At least one duration digit is required: "093000_" has seven bytes and is refused.
  if (name.size() < 8) return std::nullopt;
  for (std::size_t i = 7; i < name.size(); ++i) {
    if (!is_digit(name[i])) return std::nullopt;
  }
  const int hour = two_digits(name, 0);
  const int minute = two_digits(name, 2);
  const int second = two_digits(name, 4);
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return SegmentTime{static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
                     static_cast<std::uint8_t>(second)};
}

// The pieces are views into `text`, which must outlive them. "a//b" gives "a", "" and "b".
std::vector<std::string_view> split_keep_empty(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool is_date_key(std::string_view text) {
  if (text.size() != 8) return false;
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::optional<std::string_view> segment_key(std::string_view text) {
  for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
    // A key cannot begin inside a word, so "x093000_300" holds none.
    if (i > 0 && is_word_byte(text[i - 1])) continue;
    bool digits = true;
    for (std::size_t k = 0; k < 6; ++k) digits = digits && is_digit(text[i + k]);
    if (!digits || text[i + 6] != '_' || !is_digit(text[i + 7])) continue;
    std::size_t j = i + 8;
    while (j < text.size() && is_digit(text[j])) ++j;
    // An underscore may follow the digits but a letter may not: "093000_300_audio" gives
    // "093000_300", "093000_300s" gives nothing.
    if (j < text.size() && text[j] != '_' && is_word_byte(text[j])) continue;
    return text.substr(i, j - i);
  }
  return std::nullopt;
}

std::optional<SegmentTime> segment_parse(std::string_view path) {
  if (path.find('/') == std::string_view::npos && path.find('\\') == std::string_view::npos) {
    return parse_segment_name(path);
  }
  std::string normalised(path);
  for (char& c : normalised) {
    if (c == '\\') c = '/';
  }
  const std::vector<std::string_view> pieces = split_keep_empty(normalised);
  for (std::size_t d = 0; d + 1 < pieces.size(); ++d) {
    if (!is_date_key(pieces[d])) continue;
    for (std::size_t k = d + 1; k < pieces.size(); ++k) {
      // The first later piece with a key decides, even if it is no valid name as a whole:
      // "20240105/mic/093000_300_x" holds a key but yields no time.
      if (segment_key(pieces[k])) return parse_segment_name(pieces[k]);
    }
  }
  return std::nullopt;
}

std::string_view time_bucket(std::string_view path) {
  const auto time = segment_parse(path);
  if (!time) return "";
  if (time->hour >= 6 && time->hour <= 11) return "morning";
  if (time->hour >= 12 && time->hour <= 16) return "afternoon";
  if (time->hour >= 17 && time->hour <= 20) return "evening";
  // Hours 21 to 23 and 0 to 5 end up here.
  return "night";
}

bool is_historical_day(std::string_view rel, std::string_view today) {
  const std::size_t slash = rel.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view day = rel.substr(0, slash);
  // Keys of eight digits sort by bytes as they do by date, so `today` must have the same form.
  // Today itself is not historical.
  return is_date_key(day) && day < today;
}

}  // namespace tarnwick_core_indexer::segment
