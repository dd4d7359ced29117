// Calendar dates as commands type and send them: "%Y%m%d", eight ASCII digits naming a date that
// exists. Built on std::chrono's calendar types; days are stepped one at a time, never listed.
#pragma once

#include <chrono>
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

}  // namespace tarnwick_core_tarn_client::kit
