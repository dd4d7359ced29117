/*
 * Extends the header's single-character tests and case changes to whole strings, building new
 * strings and leaving the input untouched.
 */
#include "tarnwick_core_support/ascii.h"

#include <algorithm>

namespace tarnwick_core_support::ascii {

bool all_digits(std::string_view text) {
  // all_of holds for an empty range, so empty text is refused separately.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return is_digit(c); });
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return to_lower(x) == to_lower(y); });
}

}  // namespace tarnwick_core_support::ascii
