/*
 * Folds A-Z to a-z by character arithmetic, so the locale has no influence, and compares two texts
 * character by character without building lower-case copies.
 */
#include "vorn_core/ascii.h"

#include <algorithm>

namespace vorn_core::ascii {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace vorn_core::ascii
