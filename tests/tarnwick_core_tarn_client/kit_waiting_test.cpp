// Floating-point option values, the wait and interval of the commands that poll, and the clock
// a handler reads.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/command_clock.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace {

namespace kit = tarnwick_core_tarn_client::kit;
using namespace std::chrono_literals;

TEST(KitFloat, Accepted) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"0", 0.0},      {"+30", 30.0},     {"-5", -5.0},       {"1.5", 1.5},         {".5", 0.5},
      {"5.", 5.0},     {"1e2", 100.0},    {"1E+2", 100.0},    {"2.5e-1", 0.25},     {"inf", inf},
      {"+Infinity", inf}, {"-INF", -inf}, {"1e400", inf},     {"-1e400", -inf},     {"1e-400", 0.0},
      {"0.00000000000000000000000000001e-400", 0.0},          {"123456789e-330", 1.23456789e-322},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::parse_f64(c.text), c.value) << c.text;
  for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto value = kit::parse_f64(nan);
    ASSERT_TRUE(value) << nan;
    EXPECT_TRUE(std::isnan(*value));
  }
}

TEST(KitFloat, Refused) {
  for (const char* text : {"", "+", "-", "++1", "+-1", "--1", "abc", "1 ", " 1", "0x10", "1e", "e5", "1.5.2",
                           "nan(1)", "nan()", "infinit", "1,5", "１"}) {
    EXPECT_FALSE(kit::parse_f64(text)) << text;
  }
}

// The two options without defaults, as a record of a polling command might hold them.
constexpr std::array<kit::ValueOptionSpec, 2> kPollValues{{{.long_name = "--wait-seconds"}, {.long_name = "--poll-interval"}}};
constexpr kit::CommandOptions kPollOptions{.values = kPollValues};
struct PollRecord {
  static constexpr const kit::CommandOptions& table = kPollOptions;
  static constexpr kit::ValueKey<PollRecord, kit::Need::Optional> wait_seconds{0};
  static constexpr kit::ValueKey<PollRecord, kit::Need::Optional> poll_interval{1};
};

std::optional<kit::PollSettings> settings_of(const std::vector<std::pair<std::string, std::string>>& options) {
  std::vector<std::string> words;
  for (const auto& [name, value] : options) words.push_back(name + "=" + value);
  auto args = kit::parse_args(words, kPollOptions);
  EXPECT_TRUE(args);
  auto settings = kit::read_poll_settings(kit::Args<PollRecord>(std::move(*args)));
  if (!settings) {
    EXPECT_EQ(settings.error().stderr_text, "Error: option requires a floating-point value.\n");
    EXPECT_EQ(settings.error().exit_code, 1);
    return std::nullopt;
  }
  return *settings;
}

TEST(KitWaiting, PollSettings) {
  const auto defaults = settings_of({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->wait_seconds, 900.0);
  EXPECT_EQ(defaults->interval, 1s);

  const auto given = settings_of({{"--wait-seconds", "1"}, {"--poll-interval", "0.25"}, {"--wait-seconds", "-5"}});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->wait_seconds, 0.0);
  EXPECT_EQ(given->interval, 250ms);

  const auto unbounded = settings_of({{"--wait-seconds", "inf"}, {"--poll-interval", "nan"}});
  ASSERT_TRUE(unbounded);
  EXPECT_TRUE(std::isinf(unbounded->wait_seconds));
  EXPECT_EQ(unbounded->interval, 0ns);

  const auto longest = settings_of({{"--poll-interval", "9e9"}});
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->interval, std::chrono::seconds{9'000'000'000});
  EXPECT_EQ(settings_of({{"--poll-interval", "-inf"}})->interval, 0ns);

  // Past what a nanosecond duration holds but below 2^64 seconds: a pause that ends at the deadline.
  for (const char* text : {"9.3e9", "1e10", "18446744073709549568"}) {
    const auto unbounded_interval = settings_of({{"--poll-interval", text}});
    ASSERT_TRUE(unbounded_interval) << text;
    EXPECT_EQ(unbounded_interval->interval, kit::kUnboundedInterval) << text;
  }

  // Refused: not a number, or an interval that is no duration at all. The wait is read first.
  for (const auto& options : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"--wait-seconds", "abc"}},
           {{"--poll-interval", "inf"}},
           {{"--poll-interval", "2e19"}},
           {{"--poll-interval", "18446744073709551616"}},
           {{"--poll-interval", "1"}, {"--wait-seconds", "x"}},
       }) {
    EXPECT_FALSE(settings_of(options));
  }
}

// A pause is the interval, but it ends at the deadline, and once that has passed there is none.
TEST(KitWaiting, PauseBeforeNextPoll) {
  const kit::PollSettings seven{.wait_seconds = 20, .interval = 7s};
  EXPECT_EQ(kit::pause_before_next_poll(seven, 1000.0, 1012.5), 7s);
  EXPECT_EQ(kit::pause_before_next_poll(seven, 1010.0, 1012.5), 2500ms);
  EXPECT_EQ(kit::pause_before_next_poll(seven, 1012.5, 1012.5), 0ns);
  EXPECT_EQ(kit::pause_before_next_poll(seven, 1013.0, 1012.5), 0ns);
  EXPECT_EQ(kit::pause_before_next_poll(seven, 1000.0, std::numeric_limits<double>::infinity()), 7s);
  const kit::PollSettings nine_billion{.wait_seconds = 1, .interval = std::chrono::seconds{9'000'000'000}};
  EXPECT_EQ(kit::pause_before_next_poll(nine_billion, 1000.0, 1001.0), 1s);
  const kit::PollSettings unbounded{.wait_seconds = 2.5, .interval = kit::kUnboundedInterval};
  EXPECT_EQ(kit::pause_before_next_poll(unbounded, 1000.0, 1002.5), 2500ms);
  EXPECT_EQ(kit::pause_before_next_poll(unbounded, 1000.0, 1000.0), 0ns);
  EXPECT_EQ(kit::pause_before_next_poll(unbounded, 1000.0, 999.0), 0ns);
  EXPECT_EQ(kit::pause_before_next_poll(unbounded, 1000.0, std::numeric_limits<double>::infinity()),
            kit::kUnboundedInterval);
}

TEST(KitWaiting, ClockChoice) {
  tarnwick_test_support::ScriptedTransport transport;
  tarnwick_test::TestClock own;
  tarnwick_test::TestClock fallback;
  tarnwick_core_tarn_client::CommandInvocation invocation{.transport = transport};
  invocation.fallback_clock = &fallback;
  EXPECT_EQ(&kit::required_clock(invocation), &fallback);
  invocation.clock = &own;
  EXPECT_EQ(&kit::required_clock(invocation), &own);
  invocation.fallback_clock = nullptr;
  EXPECT_EQ(&kit::required_clock(invocation), &own);
}

TEST(KitWaitingDeathTest, NoClockIsABrokenInvariant) {
  tarnwick_test_support::ScriptedTransport transport;
  const tarnwick_core_tarn_client::CommandInvocation invocation{.transport = transport};
  EXPECT_DEATH(kit::required_clock(invocation), "every command that reads the time is handed a clock");
}

TEST(KitWaiting, MonotonicSeconds) {
  tarnwick_test::TestClock clock;
  clock.script_monotonic({2'500'000'001ns});
  EXPECT_DOUBLE_EQ(kit::monotonic_seconds(clock), 2.500000001);
}

}  // namespace
