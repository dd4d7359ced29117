// What the commands that follow a server-side operation share: the wait limit and poll
// interval they read from `--wait-seconds` and `--poll-interval`, and the clock they wait on.
#pragma once

#include <chrono>
#include <expected>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// An interval past what a nanosecond duration holds (about 292 years); like any pause it ends at
// the wait's deadline (pause_before_next_poll).
inline constexpr std::chrono::nanoseconds kUnboundedInterval = std::chrono::nanoseconds::max();

struct PollSettings {
  double wait_seconds = 900.0;  // may be infinite: the wait then lasts until the operation settles
  std::chrono::nanoseconds interval{std::chrono::seconds{1}};
};

// The last `--wait-seconds`, then the last `--poll-interval` (when not given, the default of the
// command's record, else 900 and 1), each a floating-point number (parse_f64) where a negative
// value or nan counts as 0. A value that is not a number, or an interval that is no duration at
// all (2^64 s or more, infinity included),
// is "Error: option requires a floating-point value." (exit 1). An interval below that but too
// long for a nanosecond duration becomes kUnboundedInterval. The two texts are the options' values
// as given or defaulted.
[[nodiscard]] std::expected<PollSettings, CommandOutput> read_poll_settings(
    const std::optional<std::string>& wait_seconds, const std::optional<std::string>& poll_interval);

// The same for the record `Record`, whose parameters have `wait_seconds` and `poll_interval`.
template <class Record>
[[nodiscard]] std::expected<PollSettings, CommandOutput> read_poll_settings(const Args<Record>& args) {
  return read_poll_settings(args.value_or_default(Record::wait_seconds), args.value_or_default(Record::poll_interval));
}

// How long to sleep before the next poll, `now` and `deadline` being monotonic_seconds readings:
// the interval, but never past the deadline (so the command polls once more, then reports its
// time-out), and nothing once the deadline has passed. kUnboundedInterval is slept as long as
// the deadline allows.
std::chrono::nanoseconds pause_before_next_poll(const PollSettings& settings, double now, double deadline);

// The invocation's clock (kit::command_clock). The front end hands every command one; a handler
// that reads the time without any is a broken invariant and ends the process.
const Clock& required_clock(const CommandInvocation& invocation);

// The clock's monotonic reading as floating-point seconds.
double monotonic_seconds(const Clock& clock);

}  // namespace tarnwick_core_tarn_client::kit
