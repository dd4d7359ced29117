/*
 * Implements four commands that each end in the same POST helper, which maps a failed request to
 * an error and prints a successful reply. The two naming commands go through a shared template
 * that parses the words and builds a two-member body, while the other two send no body at all.
 * Nothing is kept between calls.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::assistant_identity {
namespace {

// The command's POST.
CommandOutput post(const CommandInvocation& invocation, kit::Route route, std::optional<JsonValue> body) {
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
  if (!reply) return kit::map_zudevo_error(reply.error(), kit::Unreachable::NotRunning);
  return kit::json_output(*reply, kit::JsonStyle::PrettyAscii);
}

// The shape both naming commands share: NAME and one value option (`option`);
// `value_member` is JSON for the option's last value, or its default.
template <class Words, class ValueMember>
CommandOutput post_name(const CommandInvocation& invocation, kit::ValueKey<Words, kit::Need::Optional> option,
                        std::string_view member, ValueMember value_member) {
  // A parse error returns here, before anything is sent.
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::string& name = args->word(Words::name);
  JsonValue body = JsonValue::object();
  body["name"] = name;
  // The callback receives an optional, so each command decides for itself what an absent value
  // becomes in the JSON.
  body[std::string(member)] = value_member(args->value_or_default(option));
  return post(invocation, kit::route<typename Words::route>(), std::move(body));
}

}  // namespace

// The dereference has no check, so it depends on value_or_default yielding a value: the status
// option must keep a default in its declaration.
CommandOutput set_name(const CommandInvocation& invocation) {
  return post_name<parameters::set_name>(invocation, parameters::set_name::status, "status",
                   [](const std::optional<std::string>& status) { return JsonValue(*status); });
}

// An owner without a bio is sent as "bio": null, so the member is present either way; a bio typed
// as "" stays an empty string.
CommandOutput set_owner(const CommandInvocation& invocation) {
  return post_name<parameters::set_owner>(invocation, parameters::set_owner::bio, "bio",
                   [](const std::optional<std::string>& bio) { return bio ? JsonValue(*bio) : JsonValue(nullptr); });
}

// The two commands without arguments read none of their words.
CommandOutput reset(const CommandInvocation& invocation) {
  return post(invocation, kit::route<routes::reset>(), std::nullopt);
}

CommandOutput tarn_init(const CommandInvocation& invocation) {
  return post(invocation, kit::route<routes::tarn_init>(), std::nullopt);
}

}  // namespace tarnwick_core_tarn_client::handlers::assistant_identity
