// What the gateway remembers about its dials, for the status route: when a carrier last came up,
// the last failed dial and how many dials failed. Shared by the runner, the carrier opener and the
// route; every access takes the one mutex briefly and never across a wait.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarnwick_core_tarn_link::status_tracker {

class StatusClock {
 public:
  virtual ~StatusClock() = default;
  // Unix seconds, fractional.
  virtual double now_unix_seconds() const = 0;
};

// Wall-clock seconds since the epoch; 0.0 for a clock before it.
class SystemStatusClock final : public StatusClock {
 public:
  double now_unix_seconds() const override;
};

struct FailureRecord {
  std::string reason;
  std::string detail;
  double at = 0.0;
  bool operator==(const FailureRecord&) const = default;
};

struct TrackerState {
  std::optional<double> last_connected_at;
  std::optional<FailureRecord> last_failure;
  std::uint64_t reconnect_count = 0;
  bool operator==(const TrackerState&) const = default;
};

class StatusTracker {
 public:
  explicit StatusTracker(std::shared_ptr<const StatusClock> clock) : clock_(std::move(clock)) {}

  double now() const { return clock_->now_unix_seconds(); }
  void record_success();
  // Counts the failed dial (saturating) and replaces the last failure.
  void record_failure(std::string reason, std::string detail);
  // The state and the clock's now, read under one lock.
  std::pair<TrackerState, double> snapshot() const;

 private:
  std::shared_ptr<const StatusClock> clock_;
  mutable std::mutex mutex_;
  TrackerState state_;
};

}  // namespace tarnwick_core_tarn_link::status_tracker
