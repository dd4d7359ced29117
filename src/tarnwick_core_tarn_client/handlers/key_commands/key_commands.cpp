/*
 * Runs the set, clear and validate commands for two apps, settings and thinking, with one template
 * for each command. The public handlers call for_app, which compares the invocation's parameter
 * record with each app's and passes on the matching parameter type and KeyApp. The template then
 * parses with that type, takes its route from it, and leaves storing, error texts and output
 * format to the functions in KeyApp. Set and clear check the key name against the app's table
 * before anything is sent.
 */
#include "tarnwick_core_tarn_client/handlers/key_commands/key_commands.h"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/presence.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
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
  // The pointer leads into the app's own key table, not to a copy, so it lasts as long as that
  // table does.
  return &*it;
}

// `run` of the app whose record the invocation runs, with that record's parameters
// (`std::type_identity<Words>`): settings' (`SettingsWords`) or thinking's (`ThinkingWords`). A key
// command's record of no such app is a broken table invariant.
template <class SettingsWords, class ThinkingWords, class Run>
CommandOutput for_app(const CommandInvocation& invocation, Run run) {
  // Records are matched by address, not by content, so each app's table must be the very object
  // that parameters_of returns; an equal copy would match neither branch and end in the fatal
  // call.
  const kit::CommandOptions* own = &kit::parameters_of(invocation);
  if (own == &SettingsWords::table) return run(std::type_identity<SettingsWords>{}, kSettingsKeys);
  if (own == &ThinkingWords::table) return run(std::type_identity<ThinkingWords>{}, kThinkingKeys);
  tarnwick_core_support::fatal("a key command's record belongs to no app that keeps keys");
}

template <class Words>
CommandOutput set_key(const CommandInvocation& invocation, const KeyApp& app) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::string& name = args->word(Words::env_var);
  const std::string& value = args->word(Words::value);
  // The name is checked before the store call, so a misspelt name is refused without the key's
  // value leaving this machine.
  auto key = known_key(app, name);
  if (!key) return key.error();

  // The key goes to the server once; wherever the server's answer echoes it, it is hidden. What
  // the command writes itself (its member names, the key name) is never touched.
  const std::string_view kept[] = {name};
  const kit::SentSecret sent{.value = value, .kept = kept};
  auto reply = app.store(invocation, kit::route<typename Words::route>(), name, value);
  // The value is hidden in the error before set_error turns it into text, so the app's wording
  // never sees the raw echo. The order matters: afterwards the value would already be part of the
  // output.
  if (!reply) return app.set_error(kit::hide_secret(reply.error(), sent));
  JsonValue out = JsonValue::object();
  out["env_var"] = name;
  out["set"] = true;
  // The reply's key_validation is looked up by provider, not by key name. With no entry for that
  // provider, validation prints as null beside "set": true, as the key was stored all the same.
  const JsonValue* validation = kit::member(kit::member(*reply, "key_validation"), (*key)->provider);
  out["validation"] = validation != nullptr ? kit::hide_secret(*validation, sent) : JsonValue(nullptr);
  return app.json_output(out);
}

// Clearing uses the same store function as setting, with an empty value. No secret is sent, so
// errors go to the app's general error function without any hiding.
template <class Words>
CommandOutput clear_key(const CommandInvocation& invocation, const KeyApp& app) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::string& name = args->word(Words::env_var);
  if (auto key = known_key(app, name); !key) return key.error();

  auto reply = app.store(invocation, kit::route<typename Words::route>(), name, "");
  if (!reply) return app.error(reply.error());
  JsonValue out = JsonValue::object();
  out["env_var"] = name;
  out["cleared"] = true;
  return app.json_output(out);
}

template <class Words>
CommandOutput validate_keys(const CommandInvocation& invocation, const KeyApp& app) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  // GET validates; POST (with --cache-result) stores the result too.
  kit::Route route = kit::route<typename Words::route>();
  // The flag decides the method and replaces whatever the route carried, so this assignment has to
  // come before the route is moved into the request.
  route.method = args->flag(Words::cache_result) ? ZudevoMethod::Post : ZudevoMethod::Get;
  auto reply = kit::zudevo_request(invocation.transport, std::move(route));
  if (!reply) return app.error(reply.error());
  JsonValue out = JsonValue::object();
  out["key_validation"] = app.validation(kit::member(*reply, "key_validation"));
  return app.json_output(out);
}

}  // namespace

CommandOutput keys_set(const CommandInvocation& invocation) {
  // The tag argument carries no data; it lets the lambda receive the chosen parameter type as
  // Words. Both branches of for_app are compiled, so set_key must build for the parameter types of
  // both apps.
  return for_app<settings::parameters::keys_set, thinking::parameters::keys_set>(
      invocation,
      [&]<class Words>(std::type_identity<Words>, const KeyApp& app) { return set_key<Words>(invocation, app); });
}

CommandOutput keys_clear(const CommandInvocation& invocation) {
  return for_app<settings::parameters::keys_clear, thinking::parameters::keys_clear>(
      invocation,
      [&]<class Words>(std::type_identity<Words>, const KeyApp& app) { return clear_key<Words>(invocation, app); });
}

CommandOutput keys_validate(const CommandInvocation& invocation) {
  return for_app<settings::parameters::keys_validate, thinking::parameters::keys_validate>(
      invocation,
      [&]<class Words>(std::type_identity<Words>, const KeyApp& app) { return validate_keys<Words>(invocation, app); });
}

}  // namespace tarnwick_core_tarn_client::handlers::key_commands
