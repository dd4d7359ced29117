/*
 * Converts between text and std::chrono calendar values: parsing refuses bad input, stepping
 * treats it as fatal, and formatting does not check it.
 */
#include "tarnwick_core_tarn_client/kit/dates.h"

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_tarn_client::kit {

std::optional<std::chrono::year_month_day> parse_compact_date(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    // An explicit range test also refuses signs and spaces, so each value stored below is 0 to 9.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // The digit test lets "20251301" through as month 13; ok() is what rejects it, along with days
  // the month lacks.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string compact_date_text(std::chrono::year_month_day date) {
  // Zero padding keeps the eight-character width that parse_compact_date needs: year 987 starts
  // the text with "0987".
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::chrono::year_month_day add_days(std::chrono::year_month_day date, int days) {
  // Converting an invalid date to sys_days would give a shifted or unspecified day instead of
  // failing.
  if (!date.ok()) tarnwick_core_support::fatal("dates are checked before they are stepped");
  // sys_days is a plain day count, so months and years carry by themselves: 2024-02-28 plus 2 is
  // 2024-03-01.
  return std::chrono::year_month_day{std::chrono::sys_days{date} + std::chrono::days{days}};
}

std::string utc_seconds_text(std::chrono::system_clock::time_point instant) {
  // floor goes toward earlier times even before 1970, so the time of day below is never negative:
  // half a second before the epoch gives 1969-12-31T23:59:59Z.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

}  // namespace tarnwick_core_tarn_client::kit
