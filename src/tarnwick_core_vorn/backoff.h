// The listen session's reconnect back-off: 1 s doubling to 60 s, each sleep jittered by
// a factor in [0.75, 1.25). Pure, so its edges can be tested without waiting.
#pragma once

#include <chrono>

namespace tarnwick_core_vorn::backoff {

inline constexpr std::chrono::nanoseconds kFirstDelay = std::chrono::seconds(1);
inline constexpr std::chrono::nanoseconds kMaxDelay = std::chrono::seconds(60);

struct BackoffStep {
  std::chrono::nanoseconds sleep;       // how long to sleep now
  std::chrono::nanoseconds next_delay;  // the stored delay for the next attempt
  bool operator==(const BackoffStep&) const = default;
};

// `stored` is zero before the first sleep; `jitter` is the clock's sub-second fraction, 0 <= jitter < 1.
// sleep = base * (0.75 + 0.5 * jitter) rounded to the nearest nanosecond (halves away from zero),
// where base is 1 s for a zero stored delay and the stored delay otherwise; next = min(2 * base, 60 s).
BackoffStep next_backoff(std::chrono::nanoseconds stored, double jitter);

}  // namespace tarnwick_core_vorn::backoff
