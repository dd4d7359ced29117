/*
 * Holds the small text rules that the HTTP parsers share. parse_unsigned builds its value digit by
 * digit and gives up at the first character that is no digit of its base.
 */
#include "vorn_core/http_text.h"

#include <limits>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"

namespace vorn_core::http {
namespace {

// Any character that is no hex digit reads as a digit too large for every base.
int digit_value(char c) { return tarnwick_core_support::ascii::hex_digit_value(c).value_or(99); }

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const auto b = static_cast<std::uint64_t>(base);
  std::uint64_t value = 0;
  for (const char c : text) {
    const int d = digit_value(c);
    if (d >= base) return std::nullopt;
    // Checks before multiplying, so value cannot wrap. With max 65535 and base 10, after 6553 a 5
    // passes (65530 / 10 is 6553) but a 6 fails (65529 / 10 is 6552).
    if (value > (max - static_cast<std::uint64_t>(d)) / b) return std::nullopt;
    value = value * b + static_cast<std::uint64_t>(d);
  }
  return value;
}

std::string_view trim(std::string_view text) { return tarnwick_core_support::trim_unicode_white_space(text); }

bool starts_folded(std::string_view line) { return line.starts_with(' ') || line.starts_with('\t'); }

bool is_chunked_coding(std::string_view value) { return tarnwick_core_support::ascii::iequals(value, "chunked"); }

}  // namespace vorn_core::http
