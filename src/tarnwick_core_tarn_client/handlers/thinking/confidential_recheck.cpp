// `tarn call thinking confidential recheck`: asks the server for a fresh attestation and waits
// up to 15 seconds, polling every 5, for a result newer than the one seen before the request.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/confidential.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/dates.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/kit/waiting.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

constexpr double kWaitSeconds = 15.0;
// If requests took no time, the lane would be read at 0, 5, 10 and 15 seconds, four times, before
// the wait ends.
constexpr std::chrono::seconds kPollInterval{5};
// States that settle the wait once a "verifying" state has been seen.
constexpr std::array<std::string_view, 6> kSettledStates = {"off",      "stale",    "failed",
                                                            "inactive", "verified", "unreachable"};

constexpr std::string_view kNotAccepted = "no accepted refresh to wait for; run tarn call thinking confidential status.";
constexpr std::string_view kNotStarted = "refresh was not started; run tarn call thinking confidential status.";
constexpr std::string_view kUnread =
    "refresh was accepted, but no completed result could be read; run tarn call thinking confidential status.";
constexpr std::string_view kNoResult =
    "no new confidential attestation result was observed within the wait; run tarn call thinking confidential "
    "status.";

// A lane without an attestation gives null, so the report's "attestation" member is there in any
// case.
JsonValue attestation_of(const JsonValue& lane) { return kit::member_or(lane, "confidential_attestation", nullptr); }

// The attestation's "observed_at" as an instant, when it is a readable RFC 3339 text.
std::optional<kit::Instant> observed_at(const JsonValue& attestation) {
  const JsonValue* text = kit::member(attestation, "observed_at");
  // The callers treat nullopt differently: before the request it means any readable time will
  // count as new, during the polling it means nothing new has been seen.
  if (text == nullptr || !text->is_string()) return std::nullopt;
  return kit::parse_rfc3339(text->get_ref<const std::string&>());
}

// Joins the answer to the recheck POST with an attestation read from the lane, which may be the
// one from before the request. "ok" is null when the reply lacks it, whereas "error" is left out.
JsonValue recheck_report(const JsonValue& reply, const JsonValue& attestation) {
  JsonValue report = JsonValue::object();
  report["ok"] = kit::member_or(reply, "ok", nullptr);
  report["attestation"] = attestation;
  if (const JsonValue* error = kit::member(reply, "error")) report["error"] = *error;
  return report;
}

// The report, then a note saying what to do next; exit 1.
CommandOutput json_output_with_note(const JsonValue& value, std::string_view note) {
  CommandOutput output = kit::credential_masked_output(value);
  output.stdout_text += note;
  output.stdout_text += '\n';
  output.exit_code = 1;
  return output;
}

// The exit code stays the one chosen by kit::not_running_error_output; only stderr gets the extra
// line.
CommandOutput error_with_line(const ZudevoError& error, std::string_view line) {
  CommandOutput output = kit::not_running_error_output(error);
  output.stderr_text += line;
  output.stderr_text += '\n';
  return output;
}

}  // namespace

CommandOutput confidential_recheck(const CommandInvocation& invocation) {
  auto lane = fetch_active_lane(invocation.transport, kit::route<routes::providers_show>());
  if (!lane) return kit::not_running_error_output(lane.error());
  // Must be read before the POST: taken afterwards, it could already be the new result, and the
  // loop would wait for one newer still.
  const JsonValue before = attestation_of(*lane);
  const std::optional<kit::Instant> before_time = observed_at(before);

  auto reply = post_confidential(invocation, kit::route<routes::confidential_recheck>());
  if (!reply) return error_with_line(reply.error(), kNotAccepted);
  const JsonValue* ok = kit::member(*reply, "ok");
  // Only an explicit false stops here; a missing "ok" goes on to the polling. Nothing new was
  // started, so the earlier attestation is shown.
  if (ok != nullptr && *ok == false) return json_output_with_note(recheck_report(*reply, before), kNotStarted);

  const Clock& clock = kit::required_clock(invocation);
  const double deadline = kit::monotonic_seconds(clock) + kWaitSeconds;
  // Chooses the test for a new result. Once "verifying" has been seen, reaching a state in
  // kSettledStates is enough and times are no longer compared. Until then the run may have
  // finished between two polls, so a newer "observed_at" has to show it.
  bool seen_verifying = false;
  while (true) {
    lane = fetch_active_lane(invocation.transport, kit::route<routes::providers_show>());
    if (!lane) return error_with_line(lane.error(), kUnread);
    const JsonValue attestation = attestation_of(*lane);
    const JsonValue* state_value = kit::member(attestation, "state");
    // A missing or non-text state becomes "", which is not in kSettledStates and so can't settle
    // the wait after "verifying".
    const std::string state = state_value != nullptr && state_value->is_string() ? state_value->get<std::string>() : "";
    bool resolved = false;
    if (state == "verifying") {
      seen_verifying = true;
    } else if (seen_verifying) {
      resolved = std::ranges::find(kSettledStates, std::string_view(state)) != kSettledStates.end();
    } else {
      const auto now_observed = observed_at(attestation);
      // Strictly newer: if the earlier time was 10:00:00, reading 10:00:00 again keeps waiting and
      // 10:00:01 resolves. Without an earlier time any readable one resolves.
      resolved = now_observed && (!before_time || *now_observed > *before_time);
    }
    // Resolved means a result arrived, not that it is good: "failed" ends the wait just as
    // "verified" does, and the reader has to look at the state.
    if (resolved) return kit::credential_masked_output(recheck_report(*reply, attestation));
    // Checked after the fetch, and the pause below is never shortened, so slow requests stretch
    // the wait. With fetches of 1 second the checks fall at 1, 7, 13 and 19 seconds, and the last
    // one ends it.
    if (kit::monotonic_seconds(clock) >= deadline) {
      return json_output_with_note(recheck_report(*reply, attestation), kNoResult);
    }
    clock.sleep(kPollInterval);
  }
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
