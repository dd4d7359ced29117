#include "vorn_core/http_text.h"

#include <algorithm>
#include <limits>

#include "tarnwick_core_support/white_space.h"

namespace vorn_core::http {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const auto b = static_cast<std::uint64_t>(base);
  std::uint64_t value = 0;
  for (const char c : text) {
    const int d = digit_value(c);
    if (d >= base) return std::nullopt;
    if (value > (max - static_cast<std::uint64_t>(d)) / b) return std::nullopt;
    value = value * b + static_cast<std::uint64_t>(d);
  }
  return value;
}

std::string_view trim(std::string_view text) { return tarnwick_core_support::trim_unicode_white_space(text); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace vorn_core::http
