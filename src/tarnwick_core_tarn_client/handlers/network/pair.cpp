// `tarn call link pair`: opens a pairing window on the journal server, prints the `tarn link
// join` line for the other device, then (unless told not to) watches the device list once a
// second until a new device appears, the pair code is used or it expires. The pair details and
// the waiting line are shown before the wait begins: the user needs them to pair at all.
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/live_stdout.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace tarnwick_core_tarn_client::handlers::network {
namespace {

// Asked while waiting for the new device: whether the pairing's one-time code has been used.
const kit::Route kNonceStatus{.method = ZudevoMethod::Get, .path = "/app/network/api/pair/nonce-status"};
// The empty role passes the check and, because it was given, is sent as an empty "role"; the error
// text lists just the other three.
constexpr std::array<std::string_view, 4> kRoles = {"", "phone", "observer", "peer"};

// Wall-clock seconds since the epoch; a time before it counts as 0.
double wall_seconds(const Clock& clock) {
  const auto since_epoch = clock.now().time_since_epoch();
  if (since_epoch.count() < 0) return 0.0;
  // The whole seconds and the rest are converted apart and then added: 1.25 seconds gives 1 +
  // 250000000 / 1e9.
  const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
  return static_cast<double>(whole.count()) +
         static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole).count()) / 1e9;
}

// Each word is quoted on its own before joining, so a label with a space stays one argument: my
// phone gives --label 'my phone'. An empty label leaves the option out.
std::string join_line(std::string_view pair_link, std::string_view label) {
  std::vector<std::string> words;
  for (std::string_view word : {"tarn", "link", "join", "--code"}) words.push_back(shell_quote(word));
  words.push_back(shell_quote(pair_link));
  if (!label.empty()) {
    words.push_back(shell_quote("--label"));
    words.push_back(shell_quote(label));
  }
  return fmt::format("  {}", fmt::join(words, " "));
}

// Members missing from the device print as empty text, so the three lines keep their shape.
std::string paired_lines(const JsonValue& device) {
  const std::string suffix = str_field(device, "role") == "peer" ? " (peer)" : "";
  return fmt::format("Paired: {}{}\n  fingerprint: {}\n  paired_at:   {}\n", device_label(device), suffix,
                     str_field(device, "fingerprint"), str_field(device, "paired_at"));
}

CommandOutput printed(std::string stdout_text, int exit_code = 0) {
  return CommandOutput{.stdout_text = std::move(stdout_text), .stderr_text = {}, .exit_code = exit_code};
}

// Checks the arguments before anything is sent, then starts the pairing, takes a baseline of known
// devices and polls. Each return after live.show carries the whole text so far, including the part
// already shown, because `pair` passes the complete output to live.rest.
CommandOutput pair_and_wait(const CommandInvocation& invocation, kit::Route route, kit::LiveStdout& live) {
  auto args = kit::parse<parameters::pair>(invocation);
  if (!args) return args.error();
  const std::string label = args->value(parameters::pair::device_label).value_or("");
  const std::optional<std::string> role = args->value(parameters::pair::role);
  if (role && std::ranges::find(kRoles, std::string_view(*role)) == kRoles.end()) {
    return CommandOutput{.stdout_text = {},
                         .stderr_text = "invalid role; expected one of: phone, observer, peer\n",
                         .exit_code = 2};
  }
  const auto timeout = kit::parse_i64(*args->value_or_default(parameters::pair::timeout));
  if (!timeout) return kit::error_output("Error: option --timeout requires an integer.");

  // The label is sent even when empty, the role only when the option was given.
  JsonValue body = JsonValue::object();
  body["device_label"] = label;
  if (role) body["role"] = *role;
  auto started = kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
  if (!started) {
    const auto* message = started.error().get_if<ZudevoError::Message>();
    // This one refusal gets advice on how to become reachable; the other errors keep the general
    // text.
    if (message != nullptr && message->reason_code == "pairing_request_invalid") {
      return kit::error_output(
          "can't start pairing \u2014 your journal isn't reachable on a network address yet. turn on your private "
          "network to pair from anywhere, or connect this device to your home network.");
    }
    return kit::not_running_error_output(started.error());
  }
  const std::string nonce = str_field(*started, "nonce");
  const std::string pair_link = str_field(*started, "pair_link");
  std::string out = fmt::format("pair-link: {}\nlink this device with:\n{}\nCA fingerprint: sha256:{}\n", pair_link,
                                join_line(pair_link, label), str_field(*started, "ca_fingerprint"));
  // An absent role compares unequal to "peer", so no suffix is added for it.
  if (!label.empty()) out += fmt::format("Device: {}{}\n", label, role == "peer" ? " (peer)" : "");
  // Without waiting, nothing is shown early and the device list is not read: the text goes out
  // through the return value alone.
  if (args->flag(parameters::pair::no_wait)) return printed(std::move(out));

  out += "\nWaiting for linked system\u2026\n";
  live.show(out);
  // Read after the pairing has started, so a device that joins before this point belongs to the
  // baseline and will not count as new. The check of the used code in the loop is what ends the
  // wait then.
  auto baseline_devices = fetch_devices(invocation.transport, kit::route<routes::list>());
  if (!baseline_devices) return request_error_output_with_stdout(std::move(out), baseline_devices.error());
  std::vector<std::string> baseline;
  for (const JsonValue& device : *baseline_devices) baseline.push_back(str_field(device, "fingerprint"));

  const Clock& clock = kit::required_clock(invocation);
  // A negative timeout counts as 0, which ends the wait at the first check, before any sleep.
  const double deadline = wall_seconds(clock) + static_cast<double>(std::max<std::int64_t>(*timeout, 0));
  while (true) {
    // Tested before the sleep, so a last poll may fall on or just after the deadline: with a
    // timeout of 2 and quick replies, it polls after about 1 and 2 seconds and then gives up.
    if (wall_seconds(clock) >= deadline) return printed(out + "Timed out. Pair code expired.\n", 2);
    clock.sleep(std::chrono::seconds{1});
    auto devices = fetch_devices(invocation.transport, kit::route<routes::list>());
    // A failed poll ends the command without a retry; the pairing details stay on stdout beside
    // the error.
    if (!devices) return request_error_output_with_stdout(std::move(out), devices.error());
    const auto fresh = new_device_fingerprints(*devices, baseline);
    // The list is checked before the code's status, so a device that is already visible is
    // reported with its details rather than with the general message below. If several are new in
    // one reading, the last in reply order is shown.
    if (!fresh.empty()) return printed(out + paired_lines(fresh.back()));
    auto nonce_status = kit::zudevo_request(invocation.transport, kNonceStatus, {QueryParam::single("nonce", nonce)});
    if (!nonce_status) return request_error_output_with_stdout(std::move(out), nonce_status.error());
    const JsonValue* used = kit::member(*nonce_status, "used");
    // Only a boolean true ends the wait; a missing member or another type means another round.
    if (used != nullptr && used->is_boolean() && used->get<bool>()) {
      return printed(out + "Pair request completed; device should appear in `tarn call link list`.\n");
    }
  }
}

}  // namespace

CommandOutput pair(const CommandInvocation& invocation) {
  // The same object must serve both steps: pair_and_wait shows the early text through it, and its
  // rest takes the final output.
  kit::LiveStdout live(invocation);
  return live.rest(pair_and_wait(invocation, kit::route<routes::pair>(), live));
}

}  // namespace tarnwick_core_tarn_client::handlers::network
