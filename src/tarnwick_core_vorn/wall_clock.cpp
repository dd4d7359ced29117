/*
 * Converts system clock readings to Unix milliseconds or to a fraction of a second, going through
 * nanoseconds since the epoch.
 */
#include "tarnwick_core_vorn/wall_clock.h"

#include <limits>

namespace tarnwick_core_vorn::wall_clock {

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  if (since.count() < 0) return 0;
  const auto ns = static_cast<std::uint64_t>(since.count());
  const std::uint64_t secs = ns / 1'000'000'000ULL;
  // For 1234567890 ns, secs is 1 and sub_ms is 234, which gives 1234.
  const std::uint64_t sub_ms = (ns % 1'000'000'000ULL) / 1'000'000ULL;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Tested by division, because secs * 1000 could wrap before a direct comparison saw it.
  if (secs > (kMax - sub_ms) / 1000) return kMax;
  return secs * 1000 + sub_ms;
}

std::uint64_t now_unix_millis() { return unix_millis(std::chrono::system_clock::now()); }

double subsecond_fraction(std::chrono::system_clock::time_point t) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  if (since.count() < 0) return 0.0;
  return static_cast<double>(since.count() % 1'000'000'000LL) / 1e9;
}

}  // namespace tarnwick_core_vorn::wall_clock
