// Numbers written for people to read.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick_core_support {

// `n` in decimal with "," between groups of three digits from the right (1234567 → 1,234,567).
std::string group_thousands(std::uint64_t n);

}  // namespace tarnwick_core_support
