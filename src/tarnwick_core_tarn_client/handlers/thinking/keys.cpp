// Cloud providers' API keys kept by the server, through the shared key commands. A new value goes
// to the server once, in the body of `keys set`; what is printed is whether each key is set and
// how it validated.
#include <array>
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/key_commands/key_commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/config_errors.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::thinking {
namespace {

// Each key name with the provider its validation is reported under.
constexpr std::array<key_commands::Key, 3> kKeys = {{
    {"ANTHROPIC_API_KEY", "anthropic"},
    {"GOOGLE_API_KEY", "google"},
    {"OPENAI_API_KEY", "openai"},
}};

// A key is stored (or cleared, with "") by the command's PUT of {"env_var", "value"}.
[[nodiscard]] std::expected<JsonValue, ZudevoError> store_key(const CommandInvocation& invocation, kit::Route route,
                                                              const std::string& name, std::string value) {
  JsonValue body = JsonValue::object();
  body["env_var"] = name;
  body["value"] = std::move(value);
  return kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
}

// The reply's "key_validation" whatever its type, {} when it has none.
JsonValue validation_member(const JsonValue* member) { return member != nullptr ? *member : JsonValue::object(); }

}  // namespace

CommandOutput keys_show(const CommandInvocation& invocation) {
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::keys_show>());
  if (!reply) return kit::not_running_error_output(reply.error());
  JsonValue out = JsonValue::object();
  // Whether each key is set, never its text.
  out["api_keys"] = kit::presence_only(kit::member_or(*reply, "api_keys", JsonValue::object()));
  out["env"] = kit::presence_only(kit::member_or(*reply, "env", JsonValue::object()));
  out["key_validation"] = kit::member_or(*reply, "key_validation", JsonValue::object());
  return kit::credential_masked_output(out);
}

}  // namespace tarnwick_core_tarn_client::handlers::thinking

namespace tarnwick_core_tarn_client::handlers::key_commands {

const KeyApp kThinkingKeys{
    .keys = thinking::kKeys,
    .keys_listed = "GOOGLE_API_KEY, ANTHROPIC_API_KEY, OPENAI_API_KEY",
    .store = thinking::store_key,
    .set_error = kit::config_update_error_output,
    .error = kit::not_running_error_output,
    .validation = thinking::validation_member,
    .json_output = kit::credential_masked_output,
};

}  // namespace tarnwick_core_tarn_client::handlers::key_commands
