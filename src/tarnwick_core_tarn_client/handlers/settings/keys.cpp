// API keys kept in the configuration's "env" section. A key's value goes to the server once, in
// the body of `keys set`; no command reads one back or prints one.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/handlers/settings/commands.h"
#include "tarnwick_core_tarn_client/handlers/settings/conventions.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_settings_native_command_rs {
namespace {

using namespace settings;

constexpr kit::FlagSpec kCacheResult{"--cache-result", "", "", false};
constexpr std::array<kit::FlagSpec, 1> kValidateFlags = {kCacheResult};

// The key name of a set or clear: "Invalid env var: …" unless it is a supported key, exactly.
std::optional<CommandOutput> unsupported_key(const std::string& name) {
  if (std::ranges::find(kSupportedKeys, std::string_view(name)) != kSupportedKeys.end()) return std::nullopt;
  return kit::error_output(fmt::format("Invalid env var: {}. Must be one of: {}", name, fmt::join(kSupportedKeys, ", ")));
}

}  // namespace

CommandOutput keys_show(const CommandInvocation& invocation) { return shown(invocation, kConfigPath, key_status); }

CommandOutput keys_set(const CommandInvocation& invocation) {
  auto args = parse(invocation, {});
  if (!args) return args.error();
  auto name = required_positional(*args, 0, "ENV_VAR");
  if (!name) return name.error();
  auto value = required_positional(*args, 1, "VALUE");
  if (!value) return value.error();
  if (auto refused = unsupported_key(*name)) return *refused;

  // The key goes to the server once; wherever the server echoes it, it is hidden.
  auto reply = config_update(invocation, "env", std::nullopt, *name, JsonValue(*value));
  if (!reply) return kit::hide_secret(request_error_output(reply.error()), *value);
  JsonValue out = JsonValue::object();
  out["env_var"] = *name;
  out["set"] = true;
  // The server reports this key's check under "plaud".
  const JsonValue* validation = kit::member(kit::member(*reply, "key_validation"), "plaud");
  out["validation"] = validation != nullptr ? *validation : JsonValue(nullptr);
  return json_output(kit::hide_secret(out, *value));
}

CommandOutput keys_clear(const CommandInvocation& invocation) {
  auto args = parse(invocation, {});
  if (!args) return args.error();
  auto name = required_positional(*args, 0, "ENV_VAR");
  if (!name) return name.error();
  if (auto refused = unsupported_key(*name)) return *refused;

  auto reply = config_update(invocation, "env", std::nullopt, *name, JsonValue(""));
  if (!reply) return request_error_output(reply.error());
  JsonValue out = JsonValue::object();
  out["env_var"] = *name;
  out["cleared"] = true;
  return json_output(out);
}

CommandOutput keys_validate(const CommandInvocation& invocation) {
  auto args = parse(invocation, {}, kValidateFlags);
  if (!args) return args.error();
  const ZudevoMethod method = args->flag_value(kCacheResult) ? ZudevoMethod::Post : ZudevoMethod::Get;
  auto reply = request(invocation, method, "/app/settings/api/validate-keys");
  if (!reply) return request_error_output(reply.error());
  JsonValue out = JsonValue::object();
  out["key_validation"] = kit::object_or_empty(kit::member(*reply, "key_validation"));
  return json_output(out);
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_settings_native_command_rs
