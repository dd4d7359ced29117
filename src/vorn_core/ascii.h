// ASCII-only case handling, as HTTP header names and URL schemes need it.
#pragma once

#include <string>
#include <string_view>

namespace vorn_core::ascii {

// Only A-Z change; every other byte is kept.
std::string to_lower(std::string_view text);

bool iequals(std::string_view a, std::string_view b);

}  // namespace vorn_core::ascii
