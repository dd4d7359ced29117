// Cloud providers' API keys kept by the server. A new value goes to the server once, in the
// body of `keys set`; what is printed is whether each key is set and how it validated.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/handlers/thinking/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/members.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs {
namespace {

using namespace thinking;

constexpr std::string_view kKeysPath = "/app/thinking/api/keys";
constexpr kit::FlagSpec kCacheResult{"--cache-result", "", "", false};
constexpr std::array<kit::FlagSpec, 1> kValidateFlags = {kCacheResult};

// Each key name with the provider its validation is reported under.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kKeyProviders = {{
    {"ANTHROPIC_API_KEY", "anthropic"},
    {"GOOGLE_API_KEY", "google"},
    {"OPENAI_API_KEY", "openai"},
}};
constexpr std::string_view kKeyNamesListed = "GOOGLE_API_KEY, ANTHROPIC_API_KEY, OPENAI_API_KEY";

// The provider of a key name (exact, case included), or the refusal.
[[nodiscard]] std::expected<std::string_view, CommandOutput> validate_env_var(const std::string& name) {
  auto it = std::ranges::find(kKeyProviders, std::string_view(name), &std::pair<std::string_view, std::string_view>::first);
  if (it == kKeyProviders.end()) {
    return std::unexpected(kit::error_output(fmt::format("Invalid env var: {}. Must be one of: {}", name, kKeyNamesListed)));
  }
  return it->second;
}

JsonValue key_update(const std::string& name, std::string value) {
  JsonValue body = JsonValue::object();
  body["env_var"] = name;
  body["value"] = std::move(value);
  return body;
}

}  // namespace

CommandOutput keys_show(const CommandInvocation& invocation) {
  auto reply = request(invocation.transport, ZudevoMethod::Get, kKeysPath);
  if (!reply) return request_error_output(reply.error());
  JsonValue out = JsonValue::object();
  // Whether each key is set, never its text.
  out["api_keys"] = kit::presence_only(kit::member_or(*reply, "api_keys", JsonValue::object()));
  out["env"] = kit::presence_only(kit::member_or(*reply, "env", JsonValue::object()));
  out["key_validation"] = kit::member_or(*reply, "key_validation", JsonValue::object());
  return json_output(out);
}

CommandOutput keys_set(const CommandInvocation& invocation) {
  auto args = parse(invocation, {});
  if (!args) return args.error();
  auto name = required_positional(*args, 0, "ENV_VAR");
  if (!name) return name.error();
  auto value = required_positional(*args, 1, "VALUE");
  if (!value) return value.error();
  auto provider = validate_env_var(*name);
  if (!provider) return provider.error();

  // The key goes to the server once; wherever the server echoes it, it is hidden.
  auto reply = request(invocation.transport, ZudevoMethod::Put, kKeysPath, {}, key_update(*name, *value));
  if (!reply) return kit::hide_secret(config_request_error_output(reply.error()), *value);
  JsonValue out = JsonValue::object();
  out["env_var"] = *name;
  out["set"] = true;
  const JsonValue* validation = kit::member(kit::member(*reply, "key_validation"), *provider);
  out["validation"] = validation != nullptr ? *validation : JsonValue(nullptr);
  return json_output(kit::hide_secret(out, *value));
}

CommandOutput keys_clear(const CommandInvocation& invocation) {
  auto args = parse(invocation, {});
  if (!args) return args.error();
  auto name = required_positional(*args, 0, "ENV_VAR");
  if (!name) return name.error();
  if (auto provider = validate_env_var(*name); !provider) return provider.error();

  auto reply = request(invocation.transport, ZudevoMethod::Put, kKeysPath, {}, key_update(*name, ""));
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
  auto reply = request(invocation.transport, method, "/app/thinking/api/validate-keys");
  if (!reply) return request_error_output(reply.error());
  JsonValue out = JsonValue::object();
  out["key_validation"] = kit::member_or(*reply, "key_validation", JsonValue::object());
  return json_output(out);
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_thinking_native_command_rs
