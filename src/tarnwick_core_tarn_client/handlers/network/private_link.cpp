// The private network, which lets the user's devices reach home from anywhere: set-up asks the
// server to turn it on and follows the server's operation until it ends, status prints its
// state, disable turns it off. Set-up shows its first lines (with the link where the user
// approves) before it starts to follow the operation.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/network/conventions.h"
#include "tarnwick_core_tarn_client/handlers/network/display.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/live_stdout.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace tarnwick_core_tarn_client::handlers::network {
namespace {

// Phases that end the following. Only "enabled" counts as success; the other two lead to exit code
// 1.
constexpr std::array<std::string_view, 3> kFinalPhases = {"enabled", "error", "revoked"};

// A non-empty string member's text.
std::optional<std::string> nonempty_text(const JsonValue* object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

// Serves both the status command and a set-up whose status reply holds no operation. The first
// three lines are there for any reply: {"state":"enabled"} alone gives "posture: direct", "state:
// enabled" and "enrolled: no".
std::vector<std::string> private_link_lines(const JsonValue& object) {
  std::vector<std::string> lines = {
      "posture: " + posture_text(object),
      "state: " + state_text(kit::member(object, "state")),
      "enrolled: " + yes_no(kit::member(object, "enrolled")),
  };
  const JsonValue* relay_url = kit::member(object, "relay_url");
  // A relay URL is listed only while the state is exactly "enabled", even if the reply carries one
  // in another state.
  if (str_field(object, "state") == "enabled" && relay_url != nullptr && relay_url->is_string()) {
    lines.push_back("relay URL: " + relay_url->get<std::string>());
  }
  const JsonValue* operation = kit::member(object, "operation");
  if (operation != nullptr && operation->is_object()) {
    // Phase and guidance are independent: either may be missing or empty without hiding the other.
    if (auto phase = nonempty_text(operation, "phase")) lines.push_back("operation: " + *phase);
    if (auto guidance = nonempty_text(operation, "guidance")) lines.push_back(std::move(*guidance));
  }
  return lines;
}

// The command's POST without a body; a refusal for the current state shows its detail, and a busy service its
// detail or "operation already running".
[[nodiscard]] std::expected<JsonValue, ZudevoError> post_private_link(const CommandInvocation& invocation,
                                                                      kit::Route route) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route));
  if (reply) return reply;
  const ZudevoError& original = reply.error();
  // Works on a copy, since the function takes its argument by value; `original` stays unchanged
  // for the comparison below.
  ZudevoError error = state_refusal_detail(original);
  auto* message = error.get_if<ZudevoError::Message>();
  // Equality means the state refusal did not apply, so an error is reworded at most once.
  if (error == original && message != nullptr && message->reason_code == "service_busy") {
    // Copied first because `message` points into `error`, which the assignment below replaces.
    // Unlike the state refusal, the error keeps its body.
    auto reworded = *message;
    reworded.message = message->detail.value_or("operation already running");
    error = ZudevoError{std::move(reworded)};
  }
  return std::unexpected(std::move(error));
}

// Reads the options and poll settings before the POST, so a bad option stops the command before
// the server is asked to change anything. After that it polls the status until there is no
// operation, a final phase or the deadline; the two last cases leave the loop and share the ending
// below it.
CommandOutput set_up_and_follow(const CommandInvocation& invocation, kit::LiveStdout& live) {
  auto args = kit::parse<parameters::private_link_setup>(invocation);
  if (!args) return args.error();
  const auto settings = kit::read_poll_settings(*args);
  if (!settings) return settings.error();

  auto enabled = post_private_link(invocation, kit::route<routes::private_link_setup>());
  if (!enabled) return kit::not_running_error_output(enabled.error());
  std::string out = "setting up your private network...\n";
  // The approval link is optional: without a string here, that line is left out and the operation
  // is followed all the same.
  const JsonValue* portal_url = kit::member(kit::member(*enabled, "operation"), "portal_url");
  if (portal_url != nullptr && portal_url->is_string()) {
    out += fmt::format("continue to approve \u2192 {}\n", portal_url->get_ref<const std::string&>());
  }
  live.show(out);

  const Clock& clock = kit::required_clock(invocation);
  // Measured on the monotonic clock, so a change of the system time does not alter the wait. It
  // starts after the POST has been answered.
  const double deadline = kit::monotonic_seconds(clock) + settings->wait_seconds;
  std::string phase;
  std::optional<std::string> message;
  while (true) {
    // The deadline is tested after this request, so the status is read at least once, even with a
    // wait of 0 seconds.
    auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::private_link_status>());
    if (!reply) return request_error_output_with_stdout(std::move(out), reply.error());
    const JsonValue* operation = kit::member(*reply, "operation");
    // With no operation to follow, the current state is printed and the command ends with exit
    // code 0, whatever that state is.
    if (operation == nullptr || !operation->is_object()) {
      for (const std::string& line : private_link_lines(*reply)) out += line + "\n";
      return CommandOutput{.stdout_text = std::move(out), .stderr_text = {}, .exit_code = 0};
    }
    phase = str_field(*operation, "phase");
    // A missing or unknown phase is not final, so the polling goes on until the deadline.
    if (std::ranges::find(kFinalPhases, std::string_view(phase)) != kFinalPhases.end()) {
      const JsonValue* guidance = kit::member(*operation, "guidance");
      if (guidance != nullptr && guidance->is_string()) message = guidance->get<std::string>();
      break;
    }
    const double now = kit::monotonic_seconds(clock);
    if (now >= deadline) {
      phase.clear();
      // The phase was not a final one, so the code after the loop takes the failure branch, with
      // this text in place of the server's guidance.
      message = "timed out waiting for your private network.";
      break;
    }
    // An interval of 0 polls again at once. `now` is the reading just tested, so the pause is
    // worked out with time still left before the deadline.
    if (settings->interval.count() > 0) clock.sleep(kit::pause_before_next_poll(*settings, now, deadline));
  }
  if (phase == "enabled") {
    out += "your private network is on. your devices can reach home from anywhere.\n";
    return CommandOutput{.stdout_text = std::move(out), .stderr_text = {}, .exit_code = 0};
  }
  // Reached for "error", "revoked" and a timeout. The progress text stays on stdout, and the
  // reason goes to stderr.
  std::string err = "couldn't finish setting up your private network.\n";
  if (message) err += *message + "\n";
  return CommandOutput{.stdout_text = std::move(out), .stderr_text = std::move(err), .exit_code = 1};
}

}  // namespace

CommandOutput private_link_setup(const CommandInvocation& invocation) {
  // One object spans both the early lines and the final output, so it has to be created before the
  // following starts.
  kit::LiveStdout live(invocation);
  return live.rest(set_up_and_follow(invocation, live));
}

// Takes a single reading and does not wait for a running operation, though that operation's phase
// and guidance are listed.
CommandOutput private_link_status(const CommandInvocation& invocation) {
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::private_link_status>());
  if (!reply) return kit::not_running_error_output(reply.error());
  return kit::lines_output(private_link_lines(*reply));
}

CommandOutput private_link_disable(const CommandInvocation& invocation) {
  auto reply = post_private_link(invocation, kit::route<routes::private_link_disable>());
  if (!reply) {
    const auto* message = reply.error().get_if<ZudevoError::Message>();
    // post_private_link leaves this reason code as it is, so it can still be recognised here; its
    // reworded refusals go to the general text below.
    if (message != nullptr && message->reason_code == "service_operation_failed") {
      return kit::error_output("couldn't turn off your private network \u2014 it's still on. try again.");
    }
    return kit::not_running_error_output(reply.error());
  }
  // An accepted POST is not enough: the state nested under "status" must be exactly "not_enabled".
  // A missing "status" or any other state ends in the error below.
  const JsonValue* state = kit::member(*reply, "status");
  if (state != nullptr && str_field(*state, "state") == "not_enabled") {
    return kit::line_output("your private network is off. devices connect directly again.");
  }
  return kit::error_output("your private network needs setting up again.");
}

}  // namespace tarnwick_core_tarn_client::handlers::network
