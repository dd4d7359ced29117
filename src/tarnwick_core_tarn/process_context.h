// The facts of the running process that every native command receives.
#pragma once

#include <map>
#include <string>

namespace tarnwick_core_tarn {

// Every environment variable, sorted by name. Names and values that are not UTF-8 are shown
// with U+FFFD in place of their bad bytes, as everywhere bytes become text.
std::map<std::string, std::string> environment_map();

// The local calendar date now, "%Y%m%d".
std::string local_today();

}  // namespace tarnwick_core_tarn
