/*
 * Turns reply members and times into the words the network commands print. relative_age parses a
 * member and hands the difference to age_text, device_section_lines uses it twice for each device,
 * and yes_no rests on is_truthy. Nothing here keeps state or reads a clock: the caller supplies
 * `now`, so a whole listing can be measured from one moment.
 */
#include "tarnwick_core_tarn_client/handlers/network/display.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "tarnwick_core_tarn_client/kit/dates.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::network {
namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;
constexpr std::int64_t kMonth = 30 * kDay;

std::string counted(std::int64_t count, std::string_view unit, bool singular) {
  return singular ? fmt::format("1 {}", unit) : fmt::format("{} {}s", count, unit);
}

}  // namespace

std::string age_text(std::int64_t age) {
  // A time in the future gives a negative age, which the clamp shows as "0 seconds".
  const std::int64_t s = std::max<std::int64_t>(age, 0);
  if (age < kMinute) return counted(s, "second", age == 1);
  // Division drops the remainder: an age of 90 gives 90 / 60 = 1 and, being under 120, "1 minute";
  // 150 gives "2 minutes".
  if (age < kHour) return counted(s / kMinute, "minute", age < 2 * kMinute);
  if (age < kDay) return counted(s / kHour, "hour", age < 2 * kHour);
  if (age < kWeek) return counted(s / kDay, "day", age < 2 * kDay);
  if (age < 28 * kDay) return counted(s / kWeek, "week", age < 2 * kWeek);
  // Covers 28 to 59 days with a fixed text, since 28 / 30 would give 0 months. From 60 days on the
  // count is at least 2, so the plural below is right for each value.
  if (age < 60 * kDay) return "1 month";
  return counted(s / kMonth, "month", false);
}

std::string relative_age(std::chrono::system_clock::time_point now, const JsonValue& item, std::string_view key) {
  const JsonValue* value = kit::member(item, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return "never";
  const std::string& text = value->get_ref<const std::string&>();
  const auto then = kit::parse_utc_timestamp(text);
  if (!then) return text;
  // Dropping the fraction of `now` keeps the age in whole seconds: 59.9 seconds after the
  // timestamp is still "59 seconds ago".
  const auto age = std::chrono::floor<std::chrono::seconds>(now) - *then;
  return age_text(age.count()) + " ago";
}

bool is_truthy(const JsonValue* value) {
  if (value == nullptr || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_float()) return false;
  if (value->is_number_integer()) {
    const auto integer = kit::json_int64(value);
    return integer && *integer != 0;
  }
  // Strings are tested through their text because the JSON type's own empty() is false for a
  // string, even for "".
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  return !value->empty();
}

std::string yes_no(const JsonValue* value) { return is_truthy(value) ? "yes" : "no"; }

std::string posture_text(const JsonValue& object) {
  return str_field(object, "posture") == "vorn" ? "private network" : "direct";
}

std::string state_text(const JsonValue* state) {
  if (state == nullptr || !state->is_string() || state->get_ref<const std::string&>().empty()) return "unknown";
  const std::string& text = state->get_ref<const std::string&>();
  if (text == "not_enabled") return "not enabled";
  if (text == "inconsistent") return "needs repair";
  return text;
}

void device_section_lines(std::chrono::system_clock::time_point now, std::vector<std::string>& lines,
                          std::string_view heading, std::span<const JsonValue> devices) {
  if (devices.empty()) return;
  if (!lines.empty()) lines.emplace_back();
  lines.emplace_back(heading);
  for (const JsonValue& device : devices) {
    lines.push_back(fmt::format("- {} \u2014 added {} \u2014 last seen {} [{}]", device_label(device),
                                relative_age(now, device, "paired_at"), relative_age(now, device, "last_seen_at"),
                                str_field(device, "fingerprint_short")));
  }
}

}  // namespace tarnwick_core_tarn_client::handlers::network
