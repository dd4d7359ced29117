// Calendar dates and times as commands type them and replies carry them: "%Y%m%d", eight ASCII
// digits naming a date that exists, and the two timestamp forms of the journal's replies. Built
// on std::chrono's calendar types (GCC 12 has no chrono parse, so texts are read by hand); days
// are stepped one at a time, never listed.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_tarn_client::kit {

// Eight ASCII digits naming an existing proleptic Gregorian date ("20240229" yes, "20230229",
// "2025-03-01" and seven digits no).
std::optional<std::chrono::year_month_day> parse_compact_date(std::string_view text);

// The "%Y%m%d" text of a date whose year is 0–9999.
std::string compact_date_text(std::chrono::year_month_day date);

// The date `days` days after `date` (before it when negative).
std::chrono::year_month_day add_days(std::chrono::year_month_day date, int days);

// The instant's UTC "%Y-%m-%dT%H:%M:%SZ" text, to the second (a fraction is dropped, not rounded).
std::string utc_seconds_text(std::chrono::system_clock::time_point instant);

// "YYYY-MM-DDTHH:MM:SSZ" exactly: four-digit year, upper-case T and Z, no fraction, an existing
// date and a time of day up to 23:59:59; the UTC instant it names.
std::optional<std::chrono::sys_seconds> parse_utc_timestamp(std::string_view text);

// A point in time to the nanosecond: seconds since the Unix epoch and the nanoseconds after them.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // 0–999999999
  auto operator<=>(const Instant&) const = default;
};

// An RFC 3339 date-time: "YYYY-MM-DD", "T" or "t", "HH:MM:SS", an optional "." with one or more
// digits (any number; digits past the ninth are dropped), then "Z", "z" or "+HH:MM"/"-HH:MM".
// The date must exist; the offset is applied, so texts naming one instant compare equal.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace tarnwick_core_tarn_client::kit
