/*
 * Carries a request's result from the server to the printed output for the thinking commands.
 * fetch_active_lane builds on fetch_providers and narrows its reply to one member. Failures travel
 * as error values and become text only when a command, or reply_output, turns them into output.
 */
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"

#include <utility>

#include "tarnwick_core_tarn_client/kit/config_errors.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::thinking {

CommandOutput reply_output(const std::expected<JsonValue, ZudevoError>& reply) {
  return reply ? kit::credential_masked_output(*reply) : kit::not_running_error_output(reply.error());
}

std::expected<JsonValue, ZudevoError> fetch_providers(HttpTransport& transport, kit::Route route) {
  return kit::zudevo_request(transport, std::move(route));
}

std::expected<JsonValue, ZudevoError> fetch_active_lane(HttpTransport& transport, kit::Route route) {
  auto providers = fetch_providers(transport, std::move(route));
  if (!providers) return std::unexpected(providers.error());
  // A reply without a lane is a success with {}, so callers must expect each lane member to be
  // missing.
  return kit::member_or(*providers, "active_lane", JsonValue::object());
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
