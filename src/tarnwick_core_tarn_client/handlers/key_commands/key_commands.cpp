#include "tarnwick_core_tarn_client/handlers/key_commands/key_commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::key_commands {
namespace {

// The key named (exactly, case included), or the refusal.
[[nodiscard]] std::expected<const Key*, CommandOutput> known_key(const KeyApp& app, const std::string& name) {
  auto it = std::ranges::find(app.keys, std::string_view(name), &Key::name);
  if (it == app.keys.end()) {
    return std::unexpected(
        kit::error_output(fmt::format("Invalid env var: {}. Must be one of: {}", name, app.keys_listed)));
  }
  return &*it;
}

// The app whose record the invocation runs. A key command's record of no such app is a broken
// table invariant.
const KeyApp& app_of(const CommandInvocation& invocation) {
  const kit::CommandOptions* own = &kit::parameters_of(invocation);
  for (const KeyApp* app : {&kSettingsKeys, &kThinkingKeys}) {
    if (own == app->set_name.table || own == app->clear_name.table || own == app->cache_result.table) return *app;
  }
  tarnwick_core_support::fatal("a key command's record belongs to no app that keeps keys");
}

}  // namespace

CommandOutput keys_set(const CommandInvocation& invocation) {
  const KeyApp& app = app_of(invocation);
  auto args = kit::parse(invocation);
  if (!args) return args.error();
  const std::string& name = args->required_word(app.set_name);
  const std::string& value = args->required_word(app.set_value);
  auto key = known_key(app, name);
  if (!key) return key.error();

  // The key goes to the server once; wherever the server's answer echoes it, it is hidden. What
  // the command writes itself (its member names, the key name) is never touched.
  const std::string_view kept[] = {name};
  const kit::SentSecret sent{.value = value, .kept = kept};
  auto reply = app.store(invocation, name, value);
  if (!reply) return app.set_error(kit::hide_secret(reply.error(), sent));
  JsonValue out = JsonValue::object();
  out["env_var"] = name;
  out["set"] = true;
  const JsonValue* validation = kit::member(kit::member(*reply, "key_validation"), (*key)->provider);
  out["validation"] = validation != nullptr ? kit::hide_secret(*validation, sent) : JsonValue(nullptr);
  return app.json_output(out);
}

CommandOutput keys_clear(const CommandInvocation& invocation) {
  const KeyApp& app = app_of(invocation);
  auto args = kit::parse(invocation);
  if (!args) return args.error();
  const std::string& name = args->required_word(app.clear_name);
  if (auto key = known_key(app, name); !key) return key.error();

  auto reply = app.store(invocation, name, "");
  if (!reply) return app.error(reply.error());
  JsonValue out = JsonValue::object();
  out["env_var"] = name;
  out["cleared"] = true;
  return app.json_output(out);
}

CommandOutput keys_validate(const CommandInvocation& invocation) {
  const KeyApp& app = app_of(invocation);
  auto args = kit::parse(invocation);
  if (!args) return args.error();
  // GET validates; POST (with --cache-result) stores the result too.
  kit::Route route = kit::record_route(invocation);
  route.method = args->flag(app.cache_result) ? ZudevoMethod::Post : ZudevoMethod::Get;
  auto reply = kit::zudevo_request(invocation.transport, std::move(route));
  if (!reply) return app.error(reply.error());
  JsonValue out = JsonValue::object();
  out["key_validation"] = app.validation(kit::member(*reply, "key_validation"));
  return app.json_output(out);
}

}  // namespace tarnwick_core_tarn_client::handlers::key_commands
