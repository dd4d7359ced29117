// Deferred processing: the mode and the drain window's gates. The texts go to the server
// unchecked; it judges mode names and window times.
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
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

}  // namespace

CommandOutput processing_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::processing_show>(), whole);
}

CommandOutput processing_set(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::processing_set>(invocation);
  if (!args) return args.error();
  JsonValue data = processing_data(*args);
  if (data.empty()) {
    return kit::error_output(
        "error: provide at least one of --mode/--window-start/--window-end/--time-window/--display-powersave");
  }
  auto reply = config_update(invocation, kit::route<routes::processing_set>(), "processing", std::move(data));
  if (!reply) return kit::config_update_error_output(reply.error());
  return kit::credential_masked_output(nested_object(*reply, "config", "processing"));
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
