// API keys kept in the configuration's "env" section, through the shared key commands. A key's
// value goes to the server once, in the body of `keys set`; no command reads one back or prints one.
#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/key_commands/key_commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

// A key is stored through the configuration update of the "env" section.
[[nodiscard]] std::expected<JsonValue, ZudevoError> store_key(const CommandInvocation& invocation, const std::string& name,
                                                              std::string value) {
  return config_update(invocation, "env", std::nullopt, name, JsonValue(std::move(value)));
}

const key_commands::KeyApp kKeyApp{
    .set_name = parameters::keys_set::env_var,
    .set_value = parameters::keys_set::value,
    .clear_name = parameters::keys_clear::env_var,
    .cache_result = parameters::keys_validate::cache_result,
    .keys = kSupportedKeys,
    .keys_listed = kSupportedKeysListed,
    .store = store_key,
    .set_error = kit::not_running_error_output,
    .error = kit::not_running_error_output,
    .validation = kit::object_or_empty,
    .json_output = kit::credential_masked_output,
};

}  // namespace

CommandOutput keys_show(const CommandInvocation& invocation) { return shown(invocation, key_status); }

CommandOutput keys_set(const CommandInvocation& invocation) {
  return key_commands::keys_set(invocation, kKeyApp);
}

CommandOutput keys_clear(const CommandInvocation& invocation) {
  return key_commands::keys_clear(invocation, kKeyApp);
}

CommandOutput keys_validate(const CommandInvocation& invocation) {
  return key_commands::keys_validate(invocation, kKeyApp);
}

}  // namespace tarnwick_core_tarn_client::handlers::settings
