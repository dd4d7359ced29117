// `tarn call thinking confidential enable`: starts the server's operation that turns on
// confidential processing, polls the active lane until the operation settles, fails or the
// wait runs out, and reports the lane's confidential state. The browser link, when the server
// gives one, is shown before the polling starts: the operation waits for the user there.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/confidential.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/live_stdout.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

// Phases that end the polling while the lane still carries the operation. Any other phase, an
// unknown or missing one too, keeps the loop going until the deadline. Of these four only
// "not_verified" leads to exit 0.
constexpr std::array<std::string_view, 4> kTerminalPhases = {"not_verified", "early_access", "revoked",
                                                             "repair_needed"};
constexpr std::string_view kRecheckNext = "next: tarn call thinking confidential recheck";

// How the polling ended. The two Swept values mean the lane no longer has an operation object, and
// differ in whether "confidential_provenance_configured" was true. Terminal means the operation is
// still there in one of kTerminalPhases, Timeout that the wait ran out first.
enum class Outcome { SweptConfigured, SweptUnconfigured, Terminal, Timeout };

void push_line(std::string& report, std::string_view line) {
  report += line;
  report += '\n';
}

// The lane's confidential state, as the report shows it.
void push_state_lines(std::string& report, const JsonValue& lane) {
  const JsonValue* attestation = kit::member(lane, "confidential_attestation");
  push_line(report, "confidential_enabled: " + kit::value_text(kit::member(lane, "confidential_enabled")));
  push_line(report, "confidential_provenance_configured: " +
                        kit::value_text(kit::member(lane, "confidential_provenance_configured")));
  push_line(report, "attestation_state: " + kit::value_text(kit::member(attestation, "state")));
  push_line(report, "attestation_reason: " + kit::value_text(kit::member(attestation, "reason")));
  push_line(report, "attestation_observed_at: " + kit::value_text(kit::member(attestation, "observed_at")));
  push_line(report, "attestation_expires_at: " + kit::value_text(kit::member(attestation, "expires_at")));
  const JsonValue* operation = kit::member(lane, "confidential_operation");
  // The six lines above are printed for every outcome; the phase and guidance lines need an
  // operation object, so a Swept outcome has none.
  if (operation == nullptr || !operation->is_object()) return;
  const JsonValue* phase = kit::member(operation, "phase");
  if (phase != nullptr && phase->is_string()) push_line(report, "operation: " + phase->get<std::string>());
  const JsonValue* guidance = kit::member(operation, "guidance");
  if (guidance != nullptr && guidance->is_string()) push_line(report, guidance->get<std::string>());
}

// The report only grows: first the browser link, then the state lines, then the next step. The
// output returned holds the whole text, including what live.show was already given, and
// confidential_enable passes it through live.rest.
CommandOutput enable_and_follow(const CommandInvocation& invocation, kit::LiveStdout& live) {
  auto args = kit::parse<parameters::confidential_enable>(invocation);
  if (!args) return args.error();
  // Words and poll settings are both checked before the POST, so a bad argument ends the command
  // without starting an operation on the server.
  const auto settings = kit::read_poll_settings(*args);
  if (!settings) return settings.error();

  auto started = post_confidential(invocation, kit::route<routes::confidential_enable>());
  if (!started) return kit::not_running_error_output(started.error());
  std::string report;
  const JsonValue* portal_url = kit::member(kit::member(*started, "operation"), "portal_url");
  if (portal_url != nullptr && portal_url->is_string()) {
    push_line(report, "continue in browser \u2192 " + portal_url->get<std::string>());
  }
  live.show(report);

  const Clock& clock = kit::required_clock(invocation);
  // The wait counts from after the POST, on a monotonic clock, so changing the system time neither
  // shortens nor extends it. With a wait of 0 the lane is still fetched once, and Timeout follows
  // only if that fetch shows nothing final.
  const double deadline = kit::monotonic_seconds(clock) + settings->wait_seconds;
  JsonValue lane;
  Outcome outcome = Outcome::Timeout;
  std::string phase;
  while (true) {
    auto fetched = fetch_active_lane(invocation.transport, kit::route<routes::providers_show>());
    // A failed fetch ends the command at once, without another try. The report so far goes along
    // as stdout, so the browser link isn't lost beside the error.
    if (!fetched) {
      CommandOutput failed = kit::not_running_error_output(fetched.error());
      failed.stdout_text = std::move(report);
      return failed;
    }
    lane = std::move(*fetched);
    const JsonValue* operation = kit::member(lane, "confidential_operation");
    // An operation that is gone from the lane has ended, and its absence doesn't say how. The
    // provenance flag decides that: only a value equal to true counts as configured, a missing one
    // does not.
    if (operation == nullptr || !operation->is_object()) {
      const JsonValue* configured = kit::member(lane, "confidential_provenance_configured");
      outcome = configured != nullptr && *configured == true ? Outcome::SweptConfigured : Outcome::SweptUnconfigured;
      break;
    }
    const JsonValue* current = kit::member(operation, "phase");
    if (current != nullptr && current->is_string() &&
        std::ranges::find(kTerminalPhases, current->get_ref<const std::string&>()) != kTerminalPhases.end()) {
      outcome = Outcome::Terminal;
      // Kept because the exit code depends on which of the terminal phases it was.
      phase = current->get<std::string>();
      break;
    }
    const double now = kit::monotonic_seconds(clock);
    // Tested after the lane has been examined, so an end seen in the last fetch counts even when
    // the deadline has passed meanwhile.
    if (now >= deadline) {
      outcome = Outcome::Timeout;
      break;
    }
    // With an interval of 0 there is no sleep and the next fetch follows directly.
    if (settings->interval.count() > 0) clock.sleep(kit::pause_before_next_poll(*settings, now, deadline));
  }

  // This is the lane from the last fetch, the same one the outcome was judged by, so the state
  // lines and the next step below agree.
  push_state_lines(report, lane);
  // Failure unless a case below says otherwise: only SweptConfigured and the phase "not_verified"
  // set 0.
  int exit_code = 1;
  switch (outcome) {
    case Outcome::SweptConfigured:
      push_line(report, kRecheckNext);
      exit_code = 0;
      break;
    case Outcome::Terminal:
      // Here the remaining step is a recheck, so it counts as success. "early_access", "revoked"
      // and "repair_needed" add no line of their own; the operation and guidance lines already in
      // the report have to explain them, with exit 1.
      if (phase == "not_verified") {
        push_line(report, kRecheckNext);
        exit_code = 0;
      }
      break;
    case Outcome::SweptUnconfigured:
      push_line(report,
                "operation ended without enabling confidential processing; check tarn call thinking confidential "
                "status.");
      break;
    // Running out of time stops only the polling; no request is sent to cancel the operation.
    case Outcome::Timeout:
      push_line(report,
                "operation continues server-side; tarn call thinking confidential status shows its progress.");
      break;
  }
  return CommandOutput{.stdout_text = std::move(report), .stderr_text = {}, .exit_code = exit_code};
}

}  // namespace

// The LiveStdout is created out here so that every way out of enable_and_follow, argument errors
// included, passes through live.rest.
CommandOutput confidential_enable(const CommandInvocation& invocation) {
  kit::LiveStdout live(invocation);
  return live.rest(enable_and_follow(invocation, live));
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
