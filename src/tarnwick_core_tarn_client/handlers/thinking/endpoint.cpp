// The user's own (BYO) local endpoint: its URL, the model id it serves and an optional
// credential. The texts go to the server unchecked; a credential is never printed, not even
// when the server echoes it.
#include <array>
#include <string>

#include "tarnwick_core_tarn_client/handlers/thinking/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs {
namespace {

using namespace thinking;

constexpr std::string_view kEndpointPath = "/app/thinking/api/local/endpoint";
constexpr std::array<kit::ValueOptionSpec, 3> kEndpointOptions = {{{"--url", ""}, {"--model", ""}, {"--credential", ""}}};

// The reply's "local_endpoint", or the whole reply when it has none, with any credential shown
// as presence only.
CommandOutput endpoint_output(const std::expected<JsonValue, ZudevoError>& reply) {
  if (!reply) return request_error_output(reply.error());
  const JsonValue* endpoint = kit::member(*reply, "local_endpoint");
  JsonValue shown = endpoint != nullptr ? *endpoint : *reply;
  kit::mask_member(shown, "credential");
  return json_output(shown);
}

}  // namespace

CommandOutput set_local_endpoint(const CommandInvocation& invocation) {
  auto args = parse(invocation, kEndpointOptions);
  if (!args) return args.error();
  auto url = required_option(*args, "--url");
  if (!url) return url.error();
  auto model = required_option(*args, "--model");
  if (!model) return model.error();

  JsonValue body = JsonValue::object();
  body["endpoint_url"] = std::move(*url);
  body["served_model_id"] = std::move(*model);
  if (auto credential = args->option_value("--credential")) body["credential"] = std::move(*credential);
  return endpoint_output(request(invocation.transport, ZudevoMethod::Post, kEndpointPath, {}, std::move(body)));
}

CommandOutput clear_local_endpoint(const CommandInvocation& invocation) {
  return endpoint_output(request(invocation.transport, ZudevoMethod::Delete, kEndpointPath));
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs
