/*
 * Turns a stored delay into one jittered sleep and the next stored delay: 40 s at jitter 0 sleeps
 * 30 s and stores 60 s, the cap.
 */
#include "tarnwick_core_vorn/backoff.h"

#include <algorithm>
#include <cmath>

namespace tarnwick_core_vorn::backoff {

BackoffStep next_backoff(std::chrono::nanoseconds stored, double jitter) {
  const std::chrono::nanoseconds base = stored.count() == 0 ? kFirstDelay : std::min(stored, kMaxDelay);
  const double scaled = static_cast<double>(base.count()) * (0.75 + 0.5 * jitter);
  const auto sleep = std::chrono::nanoseconds(std::llround(scaled));
  return {sleep, std::min(base * 2, kMaxDelay)};
}

}  // namespace tarnwick_core_vorn::backoff
