// A clock for handler tests: wall time is set by the test, monotonic readings can be scripted,
// and sleeps are recorded and advance both instead of blocking.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_test {

class TestClock final : public tarnwick_core_tarn_client::Clock {
 public:
  explicit TestClock(std::chrono::system_clock::time_point wall = {}) : wall_(wall) {}

  // Wall time: what `set_now` gave, moved on by every sleep since.
  std::chrono::system_clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return wall_ + elapsed_;
  }

  // The next scripted reading while any remain (the clock then stands at that reading), else the
  // time slept so far.
  std::chrono::nanoseconds monotonic() const override {
    std::lock_guard lock(mutex_);
    if (!scripted_.empty()) {
      elapsed_ = scripted_.front();
      scripted_.pop_front();
    }
    return elapsed_;
  }

  void sleep(std::chrono::nanoseconds duration) const override {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    elapsed_ += duration;
  }

  void set_now(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall - elapsed_;
  }
  void script_monotonic(std::vector<std::chrono::nanoseconds> readings) {
    std::lock_guard lock(mutex_);
    scripted_.assign(readings.begin(), readings.end());
  }
  // Moves the clock on without a recorded sleep, as time passing elsewhere would.
  void advance(std::chrono::nanoseconds duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
  }

  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::chrono::nanoseconds slept() const {
    std::lock_guard lock(mutex_);
    std::chrono::nanoseconds total{0};
    for (auto s : sleeps_) total += s;
    return total;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;
  mutable std::chrono::nanoseconds elapsed_{0};
  mutable std::deque<std::chrono::nanoseconds> scripted_;
  mutable std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace tarnwick_test
