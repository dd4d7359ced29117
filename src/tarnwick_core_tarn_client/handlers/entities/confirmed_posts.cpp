#include "tarnwick_core_tarn_client/handlers/entities/confirmed_posts.h"

#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

std::string text_at(const JsonValue& reply, std::string_view outer, std::string_view key) {
  return kit::value_text(kit::member(outer.empty() ? &reply : kit::member(reply, outer), key));
}

}  // namespace

CommandOutput run_confirmed_post(const CommandInvocation& invocation, const ConfirmedPost& command, ConfirmFlags flags) {
  auto args = kit::parse(invocation);
  if (!args) return args.error();
  // Every positional the command takes is required, so kit::parse has found them all.
  const std::vector<std::string> words(args->positionals.begin(),
                                       args->positionals.begin() + static_cast<std::ptrdiff_t>(command.words));
  if (auto refusal = kit::require_yes(args->flag(flags.yes), command.action)) return *refusal;
  const bool json = args->flag(flags.json);
  JsonValue body = JsonValue::object();
  if (!command.body_key.empty()) body[std::string(command.body_key)] = words[1];
  auto reply = kit::zudevo_request(invocation.transport, kit::record_route(invocation, {{command.placeholder, words[0]}}), {},
                                   std::move(body));
  if (!reply) return json_error_output(reply.error(), json);
  if (json) return kit::json_output(*reply, kJsonStyle);
  return kit::line_output(command.line(words, *reply));
}

CommandOutput undo_merge(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::undo_merge>(
      invocation, {1, "merge_id", "",
                   "undo this merge", [](std::span<const std::string> words, const JsonValue& reply) {
                     return fmt::format("Undid {}: restored {} from {} (history {}).", words[0],
                                        text_at(reply, "", "source_id"), text_at(reply, "", "target_id"),
                                        text_at(reply, "", "history_version_id"));
                   }});
}

CommandOutput resolve_ambiguity(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::resolve_ambiguity>(
      invocation, {2, "ambiguity_id", "entity_id", "resolve this ambiguity",
                   [](std::span<const std::string> words, const JsonValue& reply) {
                     return fmt::format("Resolved {} to {} at {}.", words[0], words[1],
                                        text_at(reply, "ambiguity", "resolved_at"));
                   }});
}

CommandOutput restore_version(const CommandInvocation& invocation) {
  return run_confirmed_post<parameters::restore_version>(
      invocation, {2, "entity_id", "version_id", "restore this identity version",
                   [](std::span<const std::string> words, const JsonValue& reply) {
                     return fmt::format("Restored {} from {}; new history version {}.", words[0], words[1],
                                        text_at(reply, "event", "version_id"));
                   }});
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
