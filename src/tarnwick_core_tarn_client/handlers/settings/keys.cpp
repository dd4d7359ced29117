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
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::settings {
namespace {

// A key is stored through the configuration update of the "env" section.
[[nodiscard]] std::expected<JsonValue, ZudevoError> store_key(const CommandInvocation& invocation, kit::Route route,
                                                              const std::string& name, std::string value) {
  return config_update(invocation, std::move(route), "env", std::nullopt, name, JsonValue(std::move(value)));
}

}  // namespace

CommandOutput keys_show(const CommandInvocation& invocation) {
  return shown(invocation, kit::route<routes::keys_show>(), key_status);
}

}  // namespace tarnwick_core_tarn_client::handlers::settings

namespace tarnwick_core_tarn_client::handlers::key_commands {

const KeyApp kSettingsKeys{
    .keys = settings::kSupportedKeys,
    .keys_listed = settings::kSupportedKeysListed,
    .store = settings::store_key,
    .set_error = kit::not_running_error_output,
    .error = kit::not_running_error_output,
    .validation = kit::object_or_empty,
    .json_output = kit::credential_masked_output,
};

}  // namespace tarnwick_core_tarn_client::handlers::key_commands
