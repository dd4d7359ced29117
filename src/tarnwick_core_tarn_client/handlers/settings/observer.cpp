// Screen-capture settings of the observer. The change is checked against the bounds the server
// publishes as its defaults before anything is sent.
#include <cstdint>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/handlers/settings/section_change.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

// A bound published by the server when it is a JSON integer in the signed 64-bit range.
std::int64_t bound_or(const JsonValue& defaults, std::string_view key, std::int64_t fallback) {
  return kit::json_int64(kit::member(defaults, key)).value_or(fallback);
}

JsonValue whole(const JsonValue& reply) { return reply; }

// The given capture settings, the interval within the bounds the server publishes.
[[nodiscard]] std::expected<JsonValue, CommandOutput> bounded(const kit::Args<parameters::observer_set>& args,
                                                              const JsonValue& current) {
  const JsonValue defaults = kit::member_or(kit::member_or(current, "defaults", nullptr), "tmux", JsonValue::object());
  JsonValue patch = JsonValue::object();
  if (auto text = args.value(parameters::observer_set::capture_interval)) {
    const auto interval = kit::parse_i64(*text);
    if (!interval) return std::unexpected(kit::error_output("Error: option --capture-interval requires an integer."));
    const std::int64_t minimum = bound_or(defaults, "capture_interval_min", 1);
    const std::int64_t maximum = bound_or(defaults, "capture_interval_max", 60);
    if (*interval < minimum || *interval > maximum) {
      return std::unexpected(kit::error_output(
          fmt::format("tmux.capture_interval must be an integer between {} and {}", minimum, maximum)));
    }
    patch["capture_interval"] = *interval;
  }
  if (auto enabled = args.flag_given(parameters::observer_set::enabled)) patch["enabled"] = *enabled;
  return patch;
}

}  // namespace

CommandOutput observer_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::observer_show>(), whole);
}

CommandOutput observer_set(const CommandInvocation& invocation) {
  return change_section(invocation, kit::route<routes::observer_show>(),
                        {.name = "tmux", .route = kit::route<routes::observer_set>(), .form = SaveForm::Own}, bounded);
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
