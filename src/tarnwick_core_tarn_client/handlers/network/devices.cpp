// The read-only link commands: the paired devices grouped into linked systems and peers, the
// same devices as a flat list of client certificates, the link's summary, and the observer
// pause that is not available yet. None of them looks at its words.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "tarnwick_core_tarn_client/handlers/network/display.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace tarnwick_core_tarn_client::handlers::network {

CommandOutput list(const CommandInvocation& invocation) {
  auto devices = fetch_devices(invocation.transport, kit::route<routes::list>());
  if (!devices) return kit::not_running_error_output(devices.error());
  if (devices->empty()) return kit::line_output("No devices linked yet.");
  std::vector<JsonValue> linked;
  std::vector<JsonValue> peers;
  // Only the exact role "peer" makes a peer; a missing or unknown role lands among the linked
  // systems. Both groups keep the reply's order. The entries are moved out, so `*devices` must not
  // be read after this loop.
  for (JsonValue& device : *devices) (str_field(device, "role") == "peer" ? peers : linked).push_back(std::move(device));
  // One clock reading serves both sections, so equal timestamps show equal ages.
  const auto now = kit::required_clock(invocation).now();
  std::vector<std::string> lines;
  // The order of these two calls sets the order of the sections; when there are no linked systems,
  // the peers start the output without an empty line before them.
  device_section_lines(now, lines, "Linked systems:", linked);
  device_section_lines(now, lines, "Peers:", peers);
  return kit::lines_output(lines);
}

CommandOutput authorized_clients(const CommandInvocation& invocation) {
  auto devices = fetch_devices(invocation.transport, kit::route<routes::authorized_clients>());
  if (!devices) return kit::not_running_error_output(devices.error());
  if (devices->empty()) return kit::line_output("No authorized clients.");
  const auto now = kit::required_clock(invocation).now();
  std::vector<std::string> lines;
  for (const JsonValue& device : *devices) {
    // A device with neither label still gets its line, with four spaces between the fingerprint
    // and "last seen".
    lines.push_back(fmt::format("{}  {}  last seen {}", str_field(device, "fingerprint"), device_label(device),
                                relative_age(now, device, "last_seen_at")));
  }
  return kit::lines_output(lines);
}

// Sends three requests in turn and builds no line until all have succeeded, so a failure of any
// one gives just its error and no partial summary. The replies are separate readings, so a change
// on the server between them can show in one and not in another.
CommandOutput status(const CommandInvocation& invocation) {
  auto link = kit::zudevo_request(invocation.transport, kit::route<routes::status>());
  if (!link) return kit::not_running_error_output(link.error());
  auto private_link = kit::zudevo_request(invocation.transport, kit::route<routes::private_link_status>());
  if (!private_link) return kit::not_running_error_output(private_link.error());
  auto devices = fetch_devices(invocation.transport, kit::route<routes::list>());
  if (!devices) return kit::not_running_error_output(devices.error());

  std::vector<std::string> lines;
  // The instance id decides both lines: when it is missing or null, a home label in the reply is
  // not shown either.
  const JsonValue* instance_id = kit::member(*link, "instance_id");
  if (instance_id != nullptr && !instance_id->is_null()) {
    lines.push_back("Instance ID:   " + kit::value_text_json_bools(instance_id));
    lines.push_back("Home label:    " + kit::value_text_json_bools(kit::member(*link, "home_label")));
  } else {
    lines.emplace_back("Instance ID:   (not provisioned \u2014 pair a device to provision)");
    lines.emplace_back("Home label:    (not provisioned)");
  }
  lines.push_back("Relay URL:     " + kit::value_text_json_bools(kit::member(*link, "relay_url")));
  lines.push_back("Enrolled:      " + yes_no(kit::member(*link, "enrolled")));
  // Posture and state come from the private network's own reply, while the relay URL and enrolment
  // above come from the link's reply.
  lines.push_back("Reach posture: " + posture_text(*private_link));
  lines.push_back("Private network: " + state_text(kit::member(*private_link, "state")));
  // Counts each entry of the array, peers included.
  lines.push_back(fmt::format("Paired devices: {}", devices->size()));
  lines.emplace_back("Listen-WS state: (query zudevo /app/network/api/status for live state)");
  return kit::lines_output(lines);
}

// Sends no request, so the answer is the same whether or not the server is running.
CommandOutput observer_pause(const CommandInvocation&) {
  return kit::line_output("observer-pause is not yet available.");
}

}  // namespace tarnwick_core_tarn_client::handlers::network
