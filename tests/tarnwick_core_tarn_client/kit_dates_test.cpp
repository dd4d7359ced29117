/*
 * Tests eight-digit date parsing and day arithmetic, the choice of clock for a command, and the
 * scripted clock that other tests can use in place of real time. Dates are checked by writing them
 * back as text, which covers reading and writing together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/test_clock.h"
#include "tarnwick_core_tarn_client/kit/command_clock.h"
#include "tarnwick_core_tarn_client/kit/dates.h"
#include "tarnwick_core_tarn_client/transport.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using namespace std::chrono_literals;

// Eight characters are not enough: each must be a digit and the day must exist. 20240229 passes
// because 2024 is a leap year, while 20230229 does not. Leading zeros survive the trip back to
// text.
TEST(CompactDate, ReadsOnlyExistingEightDigitDates) {
  const struct {
    const char* text;
    std::optional<std::string> read;
  } cases[] = {
      {"20240229", "20240229"}, {"20230229", std::nullopt}, {"2025-03-01", std::nullopt},
      {"2025030", std::nullopt}, {"202503011", std::nullopt}, {"20251301", std::nullopt},
      {"20250100", std::nullopt}, {"00010101", "00010101"}, {"2025 301", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto date = parse_compact_date(c.text);
    ASSERT_EQ(date.has_value(), c.read.has_value()) << c.text;
    if (date) {
      EXPECT_EQ(compact_date_text(*date), *c.read);
    }
  }
}

TEST(CompactDate, StepsAcrossMonthsAndLeapDays) {
  // Dereferences without a check, so it may be given only dates that exist.
  const auto date = [](const char* text) { return *parse_compact_date(text); };
  EXPECT_EQ(compact_date_text(add_days(date("20250227"), 2)), "20250301");
  EXPECT_EQ(compact_date_text(add_days(date("20240228"), 1)), "20240229");
  EXPECT_EQ(compact_date_text(add_days(date("20240301"), -1)), "20240229");
  EXPECT_EQ(compact_date_text(add_days(date("20241231"), 1)), "20250101");
}

// The order is the invocation's clock, then the fallback, then null, so a caller has to handle
// having neither.
TEST(CommandClock, PrefersTheInvocationsOwnClock) {
  tarnwick_core_tarn_client::LoopbackHttpTransport transport(0);
  tarnwick_test::TestClock own;
  tarnwick_test::TestClock fallback;
  tarnwick_core_tarn_client::CommandInvocation invocation{.transport = transport};
  EXPECT_EQ(command_clock(invocation), nullptr);
  invocation.fallback_clock = &fallback;
  EXPECT_EQ(command_clock(invocation), &fallback);
  invocation.clock = &own;
  EXPECT_EQ(command_clock(invocation), &own);
}

// Scripted readings are handed out in order, and a sleep then moves on from the last one without
// waiting: 22.34 s plus 1 s gives 23.34 s. The wall clock adds that reading to its start, 100 s +
// 23.34 s = 123.34 s after the epoch.
TEST(TestClock, ScriptedReadingsThenSleeps) {
  tarnwick_test::TestClock clock(std::chrono::system_clock::time_point{} + 100s);
  clock.script_monotonic({10s, 22340ms});
  EXPECT_EQ(clock.monotonic(), 10s);
  EXPECT_EQ(clock.monotonic(), 22340ms);
  clock.sleep(1s);
  EXPECT_EQ(clock.monotonic(), 23340ms);
  EXPECT_EQ(clock.now(), std::chrono::system_clock::time_point{} + 100s + 23340ms);
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1s}));
}

}  // namespace
