// The real clock: wall-clock time, time since the clock was made, and sleeping.
#pragma once

#include <chrono>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

class SystemClock final : public tarnwick_core_tarn_client::Clock {
 public:
  SystemClock() : started_(std::chrono::steady_clock::now()) {}
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  std::chrono::nanoseconds monotonic() const override { return std::chrono::steady_clock::now() - started_; }
  void sleep(std::chrono::nanoseconds duration) const override;

 private:
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tarnwick_core_tarn
