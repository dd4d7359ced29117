// The days `activities list` asks for: one day as typed, or every calendar day of an inclusive
// range, stepped one at a time (a range is never listed in memory).
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::activities {

class ListDays {
 public:
  static ListDays one(std::string day);
  // `first` ≤ `last`, both valid dates.
  static ListDays range(std::chrono::year_month_day first, std::chrono::year_month_day last);

  // The next day's text, or nothing after the last one.
  std::optional<std::string> next();

 private:
  std::optional<std::string> single_;
  std::chrono::sys_days next_{};
  std::chrono::sys_days last_{};
  bool range_left_ = false;
};

// From --day, --from and --to; without any, the default day: TARN_DAY when set and not empty,
// else today. --day and a single default day are sent as typed; range ends must be dates.
[[nodiscard]] std::expected<ListDays, CommandOutput> choose_list_days(const kit::Args<parameters::list>& args,
                                                                      const kit::Environment& env,
                                                                      std::string_view today);

}  // namespace tarnwick_core_tarn_client::handlers::activities
