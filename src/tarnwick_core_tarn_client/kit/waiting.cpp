/*
 * Reads the polling options into PollSettings and works out each pause between polls. Times are
 * handled as double seconds and become integer nanoseconds only at the end; converting a double
 * that does not fit is undefined, so both conversions are preceded by limit checks. A polling loop
 * takes its times from monotonic_seconds on the clock required_clock returns, then passes them
 * with the settings to pause_before_next_poll.
 */
#include "tarnwick_core_tarn_client/kit/waiting.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/kit/command_clock.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

constexpr std::string_view kNotFloatText = "Error: option requires a floating-point value.";
// 2^63 nanoseconds: the first count a nanosecond duration cannot hold.
constexpr double kNanosecondLimit = 9223372036854775808.0;
// 2^64 seconds: the first interval refused as no duration at all.
constexpr double kSecondLimit = 18446744073709551616.0;

// The option's value as given or defaulted, else `fallback`; nothing when it is not a number.
std::optional<double> seconds_option(const std::optional<std::string>& text, double fallback) {
  if (!text) return fallback;
  const auto value = parse_f64(*text);
  if (!value) return std::nullopt;
  // nan needs its own test, since nan < 0 is false.
  return std::isnan(*value) || *value < 0 ? 0.0 : *value;
}

}  // namespace

std::expected<PollSettings, CommandOutput> read_poll_settings(const std::optional<std::string>& wait_seconds,
                                                              const std::optional<std::string>& poll_interval) {
  const auto wait = seconds_option(wait_seconds, 900.0);
  if (!wait) return std::unexpected(error_output(kNotFloatText));
  const auto interval = seconds_option(poll_interval, 1.0);
  if (!interval) return std::unexpected(error_output(kNotFloatText));
  // Only the interval is limited this way; an infinite wait is accepted.
  if (!(*interval < kSecondLimit)) return std::unexpected(error_output(kNotFloatText));
  const double nanoseconds = *interval * 1e9;
  if (!(nanoseconds < kNanosecondLimit)) return PollSettings{*wait, kUnboundedInterval};
  // The cast drops any fraction of a nanosecond: 1.5 seconds becomes 1500000000.
  return PollSettings{*wait, std::chrono::nanoseconds{static_cast<std::int64_t>(nanoseconds)}};
}

std::chrono::nanoseconds pause_before_next_poll(const PollSettings& settings, double now, double deadline) {
  const double remaining_nanoseconds = (deadline - now) * 1e9;
  if (!(remaining_nanoseconds > 0)) return std::chrono::nanoseconds{0};
  // An infinite deadline ends up here, before the cast below.
  if (!(remaining_nanoseconds < kNanosecondLimit)) return settings.interval;
  // Rounding up keeps a remainder of 0.4 ns from becoming a zero pause before the deadline is
  // reached.
  return std::min(settings.interval, std::chrono::nanoseconds{static_cast<std::int64_t>(std::ceil(remaining_nanoseconds))});
}

const Clock& required_clock(const CommandInvocation& invocation) {
  const Clock* clock = command_clock(invocation);
  if (clock == nullptr) tarnwick_core_support::fatal("every command that reads the time is handed a clock");
  return *clock;
}

double monotonic_seconds(const Clock& clock) {
  const auto reading = clock.monotonic();
  const auto whole = std::chrono::floor<std::chrono::seconds>(reading);
  // A reading of 2500000000 ns splits into 2 whole seconds and 500000000 ns, giving 2.5.
  return static_cast<double>(whole.count()) + static_cast<double>((reading - whole).count()) / 1e9;
}

}  // namespace tarnwick_core_tarn_client::kit
