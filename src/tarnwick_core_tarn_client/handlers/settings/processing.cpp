// Deferred processing: the mode and the drain window's gates. The texts go to the server
// unchecked; it judges mode names and window times.
#include <expected>
#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/handlers/settings/section_change.h"
#include "tarnwick_core_tarn_client/kit/config_errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

JsonValue whole(const JsonValue& reply) { return reply; }

// The section's data: only what was given, an object left out when it would be empty.
JsonValue processing_data(const kit::Args<parameters::processing_set>& args) {
  JsonValue data = JsonValue::object();
  if (auto mode = args.value(parameters::processing_set::mode)) data["mode"] = *mode;

  JsonValue window = JsonValue::object();
  if (auto start = args.value(parameters::processing_set::window_start)) window["start"] = *start;
  if (auto end = args.value(parameters::processing_set::window_end)) window["end"] = *end;
  if (auto enabled = args.flag_given(parameters::processing_set::time_window)) window["enabled"] = *enabled;

  JsonValue gate = JsonValue::object();
  if (!window.empty()) gate["time_window"] = std::move(window);
  if (auto powersave = args.flag_given(parameters::processing_set::display_powersave)) {
    gate["display_powersave"] = JsonValue{{"enabled", *powersave}};
  }
  if (!gate.empty()) data["gate"] = std::move(gate);
  return data;
}

// The section's data when anything was given.
[[nodiscard]] std::expected<JsonValue, CommandOutput> given(const kit::Args<parameters::processing_set>& args,
                                                            const JsonValue&) {
  JsonValue data = processing_data(args);
  if (!data.empty()) return data;
  return std::unexpected(kit::error_output(
      "error: provide at least one of --mode/--window-start/--window-end/--time-window/--display-powersave"));
}

}  // namespace

CommandOutput processing_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::processing_show>(), whole);
}

CommandOutput processing_set(const CommandInvocation& invocation) {
  // The change needs nothing of the section as it is: nothing is read first.
  return change_section(invocation, std::nullopt,
                        {.name = "processing",
                         .route = kit::route<routes::processing_set>(),
                         .failed = kit::config_update_error_output},
                        given);
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
