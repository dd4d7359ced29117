// Wall-clock readings in the forms link events and the back-off use.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarnwick_core_vorn::wall_clock {

// Whole seconds since the Unix epoch times 1000 plus the sub-second milliseconds, saturating;
// a reading before the epoch gives 0.
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);
std::uint64_t now_unix_millis();

// The sub-second part of `t` since the epoch as a fraction in [0, 1); 0 before the epoch.
double subsecond_fraction(std::chrono::system_clock::time_point t);

}  // namespace tarnwick_core_vorn::wall_clock
