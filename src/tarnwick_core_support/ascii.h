// ASCII character classes and case, as protocols, file names and fixed formats define them.
// Only the 128 ASCII code points are ever classified or changed, and the C locale is never
// consulted: every other byte (or code point) passes through as it is.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_support::ascii {

// Each test takes a byte (`char`) or a code point (`char32_t`) alike.
template <std::integral Char>
constexpr bool is_digit(Char c) {
  return c >= '0' && c <= '9';
}

template <std::integral Char>
constexpr bool is_upper(Char c) {
  return c >= 'A' && c <= 'Z';
}

template <std::integral Char>
constexpr bool is_lower(Char c) {
  return c >= 'a' && c <= 'z';
}

template <std::integral Char>
constexpr bool is_letter(Char c) {
  return is_upper(c) || is_lower(c);
}

template <std::integral Char>
constexpr bool is_alnum(Char c) {
  return is_letter(c) || is_digit(c);
}

template <std::integral Char>
constexpr bool is_hex_digit(Char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value 0-15 of a hex digit in either case; nothing for any other character.
template <std::integral Char>
constexpr std::optional<int> hex_digit_value(Char c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return std::nullopt;
}

template <std::integral Char>
constexpr Char to_lower(Char c) {
  return is_upper(c) ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <std::integral Char>
constexpr Char to_upper(Char c) {
  return is_lower(c) ? static_cast<Char>(c - 'a' + 'A') : c;
}

// Whether `text` is non-empty and holds only ASCII digits.
bool all_digits(std::string_view text);

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Equal but for the case of ASCII letters.
bool iequals(std::string_view a, std::string_view b);

}  // namespace tarnwick_core_support::ascii
