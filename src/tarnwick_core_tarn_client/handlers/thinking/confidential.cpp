// Confidential processing's state and its switch-off, and the POST every confidential command
// that changes something shares.
#include "tarnwick_core_tarn_client/handlers/thinking/confidential.h"

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::thinking {

// Only the wording of a refusal can change here. A success, an error of another kind, a message
// without detail or one with any other reason code goes back to the caller just as
// kit::zudevo_request gave it.
std::expected<JsonValue, ZudevoError> post_confidential(const CommandInvocation& invocation, kit::Route route) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route));
  if (reply) return reply;
  // Null when the error holds something other than a ZudevoError::Message, so the fields below may
  // be read only after this check.
  auto* message = reply.error().get_if<ZudevoError::Message>();
  if (message != nullptr && message->detail &&
      (message->reason_code == "service_busy" || message->reason_code == "invalid_operation_for_state")) {
    // A copy with just the text replaced, so the reason code and the other fields still reach the
    // code that prints the error.
    auto reworded = *message;
    reworded.message = *message->detail;
    return std::unexpected(ZudevoError{std::move(reworded)});
  }
  return reply;
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking

namespace tarnwick_core_tarn_client::handlers::thinking {

// The output has the same four members whatever the lane holds: a missing one is printed as null.
// With no active lane fetch_active_lane gives {}, so all four are null and the command still isn't
// an error.
CommandOutput confidential_status(const CommandInvocation& invocation) {
  auto lane = fetch_active_lane(invocation.transport, kit::route<routes::confidential_status>());
  if (!lane) return kit::not_running_error_output(lane.error());
  const JsonValue null;
  JsonValue out = JsonValue::object();
  out["confidential_enabled"] = kit::member_or(*lane, "confidential_enabled", null);
  out["confidential_provenance_configured"] = kit::member_or(*lane, "confidential_provenance_configured", null);
  const JsonValue* operation = kit::member(*lane, "confidential_operation");
  // The phase is read only from an object; an absent or null operation gives null here.
  out["confidential_operation_phase"] =
      operation != nullptr && operation->is_object() ? kit::member_or(*operation, "phase", null) : null;
  out["confidential_attestation"] = kit::member_or(*lane, "confidential_attestation", null);
  return kit::credential_masked_output(out);
}

// Sends one request and doesn't poll the lane afterwards. Only the reply's "result" is printed, {}
// when it has none.
CommandOutput confidential_disable(const CommandInvocation& invocation) {
  auto reply = post_confidential(invocation, kit::route<routes::confidential_disable>());
  if (!reply) return kit::not_running_error_output(reply.error());
  JsonValue out = JsonValue::object();
  out["result"] = kit::member_or(*reply, "result", JsonValue::object());
  return kit::credential_masked_output(out);
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
