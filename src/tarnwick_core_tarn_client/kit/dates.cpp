#include "tarnwick_core_tarn_client/kit/dates.h"

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// Reads `count` ASCII digits at `at` as a number, advancing `at`; nothing when any is not one.
std::optional<int> fixed_digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (at > text.size() || text.size() - at < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool take(std::string_view text, std::size_t& at, std::string_view accepted) {
  if (at >= text.size() || accepted.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// "YYYY-MM-DD{separator}HH:MM:SS" from the start of `text`, the separator one of `separators`;
// the instant in UTC, with `at` just after the seconds.
std::optional<std::chrono::sys_seconds> date_and_time(std::string_view text, std::size_t& at,
                                                      std::string_view separators) {
  const auto year = fixed_digits(text, at, 4);
  if (!year || !take(text, at, "-")) return std::nullopt;
  const auto month = fixed_digits(text, at, 2);
  if (!month || !take(text, at, "-")) return std::nullopt;
  const auto day = fixed_digits(text, at, 2);
  if (!day || !take(text, at, separators)) return std::nullopt;
  const auto hour = fixed_digits(text, at, 2);
  if (!hour || !take(text, at, ":")) return std::nullopt;
  const auto minute = fixed_digits(text, at, 2);
  if (!minute || !take(text, at, ":")) return std::nullopt;
  const auto second = fixed_digits(text, at, 2);
  if (!second) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
         std::chrono::seconds{*second};
}

}  // namespace

std::optional<std::chrono::year_month_day> parse_compact_date(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string compact_date_text(std::chrono::year_month_day date) {
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::chrono::year_month_day add_days(std::chrono::year_month_day date, int days) {
  if (!date.ok()) tarnwick_core_support::fatal("dates are checked before they are stepped");
  return std::chrono::year_month_day{std::chrono::sys_days{date} + std::chrono::days{days}};
}

std::string utc_seconds_text(std::chrono::system_clock::time_point instant) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::optional<std::chrono::sys_seconds> parse_utc_timestamp(std::string_view text) {
  std::size_t at = 0;
  const auto instant = date_and_time(text, at, "T");
  if (!instant || !take(text, at, "Z") || at != text.size()) return std::nullopt;
  return instant;
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  const auto local = date_and_time(text, at, "Tt");
  if (!local) return std::nullopt;
  std::uint32_t nanoseconds = 0;
  if (take(text, at, ".")) {
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      if (digits < 9) nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(text[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 9; ++digits) nanoseconds *= 10;
  }
  std::chrono::minutes offset{0};
  if (!take(text, at, "Zz")) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const bool behind = text[at++] == '-';
    const auto hours = fixed_digits(text, at, 2);
    if (!hours || !take(text, at, ":")) return std::nullopt;
    const auto minutes = fixed_digits(text, at, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    offset = std::chrono::minutes{*hours * 60 + *minutes};
    if (behind) offset = -offset;
  }
  if (at != text.size()) return std::nullopt;
  // Local time minus its offset is UTC.
  const std::chrono::sys_seconds utc = *local - offset;
  return Instant{utc.time_since_epoch().count(), nanoseconds};
}

}  // namespace tarnwick_core_tarn_client::kit
