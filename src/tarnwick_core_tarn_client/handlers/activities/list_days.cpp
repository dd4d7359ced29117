/*
 * Decides which days a listing covers and hands them out one at a time. choose_list_days turns the
 * options, the environment and today's date into a ListDays, which holds either one day text or a
 * range of dates; the caller then draws days with next until it gives nothing. Drawing uses the
 * object up.
 */
#include "tarnwick_core_tarn_client/handlers/activities/list_days.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/dates.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"

namespace tarnwick_core_tarn_client::handlers::activities {

ListDays ListDays::one(std::string day) {
  ListDays days;
  days.single_ = std::move(day);
  return days;
}

ListDays ListDays::range(std::chrono::year_month_day first, std::chrono::year_month_day last) {
  ListDays days;
  days.next_ = std::chrono::sys_days{first};
  days.last_ = std::chrono::sys_days{last};
  days.range_left_ = days.next_ <= days.last_;
  return days;
}

std::optional<std::string> ListDays::next() {
  if (single_) {
    std::optional<std::string> day = std::move(single_);
    // Moving from an optional leaves it engaged, so without the reset the next call would give a
    // day again.
    single_.reset();
    return day;
  }
  if (!range_left_) return std::nullopt;
  const std::string day = kit::compact_date_text(std::chrono::year_month_day{next_});
  // Compared before the step: from 1 to 2 May the first call finds 1 < 2 true, the second 2 < 2
  // false, so both days are given.
  range_left_ = next_ < last_;
  next_ += std::chrono::days{1};
  return day;
}

std::expected<ListDays, CommandOutput> choose_list_days(const kit::Args<parameters::list>& args,
                                                        const kit::Environment& env, std::string_view today) {
  const auto day = args.value(parameters::list::day);
  const auto from = args.value(parameters::list::from_day);
  const auto to = args.value(parameters::list::to_day);
  if (day) {
    if (from || to) return std::unexpected(kit::error_output("Error: --day is incompatible with --from/--to."));
    return ListDays::one(*day);
  }
  std::string default_day = kit::typed_or_env(std::nullopt, env, "TARN_DAY").value_or(std::string(today));
  if (!from && !to) return ListDays::one(std::move(default_day));

  // --from alone covers that one day; --to alone runs from the default day, so with a default of 3
  // March and --to 5 March it covers three.
  const std::string start = from.value_or(default_day);
  const std::string end = to.value_or(start);
  const auto first = kit::parse_compact_date(start);
  if (!first) return std::unexpected(kit::error_output(fmt::format("Error: invalid day '{}'", start)));
  const auto last = kit::parse_compact_date(end);
  if (!last) return std::unexpected(kit::error_output(fmt::format("Error: invalid day '{}'", end)));
  if (std::chrono::sys_days{*last} < std::chrono::sys_days{*first}) {
    return std::unexpected(kit::error_output(fmt::format("Error: --to ({}) must not be before --from ({})", end, start)));
  }
  return ListDays::range(*first, *last);
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
