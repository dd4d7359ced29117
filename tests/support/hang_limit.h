// How long a step may take before a test calls it hung. It bounds a hang, never a speed: a
// sanitizer build on a busy host takes seconds where a quiet one takes milliseconds.
#pragma once

#include <chrono>

namespace tarnwick_test {

inline constexpr std::chrono::seconds kHangLimit{60};

}  // namespace tarnwick_test
