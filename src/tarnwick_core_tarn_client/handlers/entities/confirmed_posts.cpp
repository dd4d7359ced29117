/*
 * Runs the entities commands that undo a merge, resolve an ambiguity or restore a version. Each
 * handler passes a small table row and its positionals to the `run_confirmed_post` template, which
 * parses the words and fills the route with the first one. The overload here then checks for
 * consent, builds the body, sends it and chooses between error, JSON and text output. The row's
 * `line` function is called only for a successful text reply.
 */
#include "tarnwick_core_tarn_client/handlers/entities/confirmed_posts.h"

#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// An empty `outer` reads the key from the reply itself; otherwise it is read one level down, so
// "event" and "version_id" give the `version_id` inside `event`.
std::string text_at(const JsonValue& reply, std::string_view outer, std::string_view key) {
  return kit::value_text(kit::member(outer.empty() ? &reply : kit::member(reply, outer), key));
}

}  // namespace

CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command, kit::Route route,
                                 std::span<const std::string> words, bool yes, bool json) {
  // The consent check stays ahead of the request, so nothing is sent without --yes.
  if (auto refusal = kit::require_yes(yes, command.action)) return *refusal;
  // Starts as an object because a default `JsonValue` would be null, and a command without a body
  // key has to send {}.
  JsonValue body = JsonValue::object();
  // A row with a body key must come with two positionals, as the span does not check its index.
  // `undo_merge` has one and leaves the key empty.
  if (!command.body_key.empty()) body[std::string(command.body_key)] = words[1];
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
  if (!reply) return json_error_output(reply.error(), json);
  if (json) return kit::json_output(*reply, kJsonStyle);
  return kit::line_output(command.line(words, *reply));
}

CommandOutput undo_merge(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::undo_merge>(
      invocation,
      {"", "undo this merge",
       [](std::span<const std::string> words, const JsonValue& reply) {
         return fmt::format("Undid {}: restored {} from {} (history {}).", words[0], text_at(reply, "", "source_id"),
                            text_at(reply, "", "target_id"), text_at(reply, "", "history_version_id"));
       }},
      parameters::undo_merge::merge_id);
}

CommandOutput resolve_ambiguity(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::resolve_ambiguity>(
      invocation,
      {"entity_id", "resolve this ambiguity",
       [](std::span<const std::string> words, const JsonValue& reply) {
         return fmt::format("Resolved {} to {} at {}.", words[0], words[1], text_at(reply, "ambiguity", "resolved_at"));
       }},
      parameters::resolve_ambiguity::ambiguity_id, parameters::resolve_ambiguity::entity_id);
}

// The first word, the entity id, goes into the route and the second into the body as `version_id`.
CommandOutput restore_version(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::restore_version>(
      invocation,
      {"version_id", "restore this identity version",
       [](std::span<const std::string> words, const JsonValue& reply) {
         return fmt::format("Restored {} from {}; new history version {}.", words[0], words[1],
                            text_at(reply, "event", "version_id"));
       }},
      parameters::restore_version::entity_id, parameters::restore_version::version_id);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
