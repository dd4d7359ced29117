// The user's own (BYO) local endpoint: its URL, the model id it serves and an optional
// credential. The texts go to the server unchecked; a credential is never printed, not even
// when the server echoes it.
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

// The reply's "local_endpoint", or the whole reply when it has none (kit::credential_masked_output shows every
// credential member as presence only), with the credential just sent, if any, hidden wherever
// the server echoes it, in its error's texts too.
CommandOutput endpoint_output(const std::expected<JsonValue, ZudevoError>& reply, const kit::SentSecret& sent) {
  if (!reply) return kit::not_running_error_output(kit::hide_secret(reply.error(), sent));
  const JsonValue* endpoint = kit::member(*reply, "local_endpoint");
  return kit::credential_masked_output(kit::hide_secret(endpoint != nullptr ? *endpoint : *reply, sent));
}

}  // namespace

CommandOutput set_local_endpoint(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::set_local_endpoint>(invocation);
  if (!args) return args.error();
  const std::optional<std::string> url = args->value(parameters::set_local_endpoint::url);
  const std::optional<std::string> model = args->value(parameters::set_local_endpoint::model);

  JsonValue body = JsonValue::object();
  body["endpoint_url"] = *url;
  body["served_model_id"] = *model;
  const auto credential = args->value(parameters::set_local_endpoint::credential);
  if (credential) body["credential"] = *credential;
  // The URL and model id the user gave are echoed as they are, even where the credential is part
  // of them.
  const std::string_view kept[] = {*url, *model};
  const kit::SentSecret sent{.value = credential ? std::string_view(*credential) : std::string_view(), .kept = kept};
  return endpoint_output(
      kit::zudevo_request(invocation.transport, kit::route<routes::set_local_endpoint>(), {}, std::move(body)), sent);
}

CommandOutput clear_local_endpoint(const CommandInvocation& invocation) {
  return endpoint_output(kit::zudevo_request(invocation.transport, kit::route<routes::clear_local_endpoint>()), {});
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking
