/*
 * Tests and trims Unicode white space by decoding one code point at a time from either end of the
 * text. The trims return views into the caller's bytes, so nothing is copied and a result must not
 * outlive them. The decoder takes the sequence length from the lead byte alone, without checking
 * the bytes that follow, so every text passed in must be valid UTF-8.
 */
#include "tarnwick_core_support/white_space.h"

#include <cstdint>

namespace tarnwick_core_support {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the code point at `pos` of valid UTF-8.
Decoded decode_at(std::string_view s, std::size_t pos) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[pos + i]); };
  const std::uint8_t lead = b(0);
  if (lead < 0x80) return {lead, 1};
  // C2 A0 gives (2 << 6) | 0x20 = 0xA0, the no-break space.
  if (lead < 0xE0) return {static_cast<char32_t>(((lead & 0x1F) << 6) | (b(1) & 0x3F)), 2};
  if (lead < 0xF0) {
    return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)), 3};
  }
  return {static_cast<char32_t>(((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                                (b(3) & 0x3F)),
          4};
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  // `end` must be above zero or this wraps; both callers rule out empty text first.
  std::size_t pos = end - 1;
  while (pos > 0 && (static_cast<std::uint8_t>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

// The range stops at U+200A, so the zero width space U+200B is not trimmed.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!is_unicode_white_space(d.code_point)) break;
    begin += d.length;
  }
  return text.substr(begin);
}

std::string_view trim_unicode_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_start(text, end);
    // For "a" followed by U+3000 (E3 80 80), end moves from 4 to 1, then "a" stops the loop.
    if (!is_unicode_white_space(decode_at(text, start).code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode_white_space(std::string_view text) {
  return trim_unicode_white_space_end(trim_unicode_white_space_start(text));
}

bool starts_with_unicode_white_space(std::string_view text) {
  return !text.empty() && is_unicode_white_space(decode_at(text, 0).code_point);
}

bool ends_with_unicode_white_space(std::string_view text) {
  return !text.empty() && is_unicode_white_space(decode_at(text, previous_start(text, text.size())).code_point);
}

}  // namespace tarnwick_core_support
