// The two timestamp forms replies carry: the strict UTC form of device times and RFC 3339
// date-times compared as instants to the nanosecond.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tarnwick_core_tarn_client/kit/dates.h"

namespace {

namespace kit = tarnwick_core_tarn_client::kit;
using kit::Instant;

// This form has one spelling only: four-digit year, two-digit fields, capital T and Z, no fraction
// and no offset.
TEST(KitTimestamps, UtcTimestamp) {
  EXPECT_EQ(kit::parse_utc_timestamp("2025-03-01T12:00:00Z"),
            std::chrono::sys_seconds{std::chrono::seconds{1'740'830'400}});
  EXPECT_EQ(kit::parse_utc_timestamp("1970-01-01T00:00:00Z"), std::chrono::sys_seconds{});
  // The last second of a leap day, written as midnight on 1 March less one second.
  EXPECT_EQ(kit::parse_utc_timestamp("2024-02-29T23:59:59Z"),
            std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} - std::chrono::seconds{1});
  // Besides wrong shapes, the list holds well-formed texts that name no real time: 29 February
  // 2023, month 13, hour 24, minute 60 and second 60.
  for (const char* refused :
       {"2023-02-29T00:00:00Z", "2025-01-01T00:00:00.5Z", "2025-01-01t00:00:00Z", "2025-01-01T00:00:00z",
        "2025-01-01T24:00:00Z", "2025-01-01T00:60:00Z", "2025-01-01T00:00:60Z", "2025-01-01T00:00:00",
        "2025-01-01T00:00:00+00:00", "25-01-01T00:00:00Z", "2025-1-01T00:00:00Z", "2025-01-01 00:00:00Z",
        " 2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z ", "", "yesterday", "2025-13-01T00:00:00Z"}) {
    EXPECT_FALSE(kit::parse_utc_timestamp(refused)) << refused;
  }
}

TEST(KitTimestamps, Rfc3339Accepted) {
  const struct {
    std::string text;
    // Whole seconds since the epoch, then nanoseconds counted forward from them. Half a second
    // before the epoch is therefore {-1, 500'000'000}. Digits past the ninth are dropped, so
    // .123456789123 gives 123'456'789.
    Instant instant;
  } cases[] = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"1970-01-01t00:00:00z", {0, 0}},
      {"1970-01-01T01:00:00+01:00", {0, 0}},
      {"1969-12-31T23:30:00-00:30", {0, 0}},
      {"1969-12-31T23:59:59.5Z", {-1, 500'000'000}},
      {"2025-01-01T08:00:00.123456789123Z", {1'735'718'400, 123'456'789}},
      {"2025-01-01T10:00:00.1+02:00", {1'735'718'400, 100'000'000}},
      {"2024-02-29T00:00:00Z", {1'709'164'800, 0}},
      {"2000-02-29T23:59:59-23:59", {951'868'799 + 23 * 3600 + 59 * 60, 0}},
  };
  // The offset is taken away to reach UTC: 10:00:00.1+02:00 is 08:00:00.1Z, and an offset of
  // -23:59 adds 23 hours and 59 minutes.
  for (const auto& c : cases) EXPECT_EQ(kit::parse_rfc3339(c.text), c.instant) << c.text;
}

TEST(KitTimestamps, Rfc3339Refused) {
  // 1900 was no leap year, being divisible by 100 but not by 400. An offset needs its colon and
  // stops at 23:59, and a fraction needs a dot with at least one digit after it.
  for (const char* refused :
       {"2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2025-01-01T00:00:00", "2025-01-01T00:00:00.Z",
        "2025-01-01T00:00:00+0100", "2025-01-01T00:00:00+24:00", "2025-01-01T00:00:00+01:60", "2025-01-01 00:00:00Z",
        "2025-01-01T00:00Z", "2025-01-01T00:00:00ZZ", "2025-01-01T00:00:00,5Z", "+2025-01-01T00:00:00Z", ""}) {
    EXPECT_FALSE(kit::parse_rfc3339(refused)) << refused;
  }
}

TEST(KitTimestamps, Rfc3339ComparesInstants) {
  // The result is dereferenced unchecked, so pass only texts that parse.
  const auto at = [](const char* text) { return *kit::parse_rfc3339(text); };
  EXPECT_EQ(at("2025-01-01T10:00:00+02:00"), at("2025-01-01T08:00:00.000Z"));
  EXPECT_LT(at("2025-01-01T08:00:00Z"), at("2025-01-01T08:00:00.000000001Z"));
  // The left side is 07:59:59.999999999Z, one nanosecond before the right, although its written
  // hour is later.
  EXPECT_LT(at("2025-01-01T09:59:59.999999999+02:00"), at("2025-01-01T08:00:00Z"));
  // Midnight at -00:01 is 00:01:00Z, one nanosecond after the right side.
  EXPECT_GT(at("2025-01-01T00:00:00-00:01"), at("2025-01-01T00:00:59.999999999Z"));
}

}  // namespace
