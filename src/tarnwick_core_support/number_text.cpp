/*
 * Inserts the separators in one left-to-right pass over the decimal digits.
 */
#include "tarnwick_core_support/number_text.h"

namespace tarnwick_core_support {

std::string group_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // With 1234567 a comma precedes i = 1 and i = 4, where 6 and 3 digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

}  // namespace tarnwick_core_support
