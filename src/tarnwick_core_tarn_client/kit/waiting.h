// What the commands that follow a server-side operation share: the wait limit and poll
// interval they read from `--wait-seconds` and `--poll-interval`, and the clock they wait on.
#pragma once

#include <chrono>
#include <expected>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

inline constexpr ValueOptionSpec kWaitSecondsOption{"--wait-seconds", ""};
inline constexpr ValueOptionSpec kPollIntervalOption{"--poll-interval", ""};

struct PollSettings {
  double wait_seconds = 900.0;  // may be infinite: the wait then lasts until the operation settles
  std::chrono::nanoseconds interval{std::chrono::seconds{1}};
};

// The last `--wait-seconds` (default 900), then the last `--poll-interval` (default 1), each a
// floating-point number (parse_f64) where a negative value or nan counts as 0. A value that is
// not a number, or an interval too long to sleep (2^63 ns or more, infinity included), is
// "Error: option requires a floating-point value." (exit 1).
std::expected<PollSettings, CommandOutput> read_poll_settings(const ParsedArgs& args);

// The invocation's clock (kit::command_clock). The front end hands every command one; a handler
// that reads the time without any is a broken invariant and ends the process.
const Clock& required_clock(const CommandInvocation& invocation);

// The clock's monotonic reading as floating-point seconds.
double monotonic_seconds(const Clock& clock);

}  // namespace tarnwick_core_tarn_client::kit
