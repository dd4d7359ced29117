// The user's own (BYO) local endpoint: its URL, the model id it serves and an optional
// credential. The texts go to the server unchecked; a credential is never printed, not even
// when the server echoes it.
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs {
namespace {

using namespace thinking;

constexpr std::string_view kEndpointPath = "/app/thinking/api/local/endpoint";

// The reply's "local_endpoint", or the whole reply when it has none (json_output shows every
// credential member as presence only), with the credential just sent, if any, hidden wherever
// the server echoes it, in an error's texts too.
CommandOutput endpoint_output(const std::expected<JsonValue, ZudevoError>& reply, std::string_view sent_credential) {
  if (!reply) return kit::hide_secret(kit::not_running_error_output(reply.error()), sent_credential);
  const JsonValue* endpoint = kit::member(*reply, "local_endpoint");
  return json_output(kit::hide_secret(endpoint != nullptr ? *endpoint : *reply, sent_credential));
}

}  // namespace

CommandOutput set_local_endpoint(const CommandInvocation& invocation) {
  auto args = kit::parse_command(invocation, options::set_local_endpoint);
  if (!args) return args.error();
  auto url = required_option(*args, "--url");
  if (!url) return url.error();
  auto model = required_option(*args, "--model");
  if (!model) return model.error();

  JsonValue body = JsonValue::object();
  body["endpoint_url"] = std::move(*url);
  body["served_model_id"] = std::move(*model);
  const auto credential = args->option_value("--credential");
  if (credential) body["credential"] = *credential;
  return endpoint_output(kit::zudevo_request(invocation.transport, ZudevoMethod::Post, kEndpointPath, {}, std::move(body)),
                         credential.value_or(""));
}

CommandOutput clear_local_endpoint(const CommandInvocation& invocation) {
  return endpoint_output(kit::zudevo_request(invocation.transport, ZudevoMethod::Delete, kEndpointPath), "");
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs
