/*
 * Keeps the latest dial results under one mutex and hands out copies, so a reader holds no lock
 * while using them.
 */
#include "tarnwick_core_tarn_link/status_tracker.h"

#include <chrono>
#include <limits>

namespace tarnwick_core_tarn_link::status_tracker {

double SystemStatusClock::now_unix_seconds() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0.0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // Whole and fractional parts are converted apart: 12.25 s becomes 12 + 250000000 / 1e9.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9;
}

void StatusTracker::record_success() {
  const double at = now();
  std::lock_guard lock(mutex_);
  // Only the time changes; the last failure and the count outlast a success.
  state_.last_connected_at = at;
}

void StatusTracker::record_failure(std::string reason, std::string detail) {
  const double at = now();
  std::lock_guard lock(mutex_);
  if (state_.reconnect_count != std::numeric_limits<std::uint64_t>::max()) ++state_.reconnect_count;
  state_.last_failure = FailureRecord{std::move(reason), std::move(detail), at};
}

std::pair<TrackerState, double> StatusTracker::snapshot() const {
  std::lock_guard lock(mutex_);
  // now() takes no lock itself, so calling it with the mutex held cannot deadlock.
  return {state_, now()};
}

}  // namespace tarnwick_core_tarn_link::status_tracker
