// entities merge, undo-merge, entity-history and restore-version: the durable identity history.
#include "tarnwick_core_tarn_client/handlers/entities/merges.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// The seq, kind, ts and version_id parts are printed whatever they hold, so a missing one reads
// "None" and the column order stays fixed.
std::string history_line(const JsonValue& item) {
  auto text = [&](std::string_view key) { return kit::value_text(kit::member(item, key)); };
  std::string line = fmt::format("{}  {}  {}  {}", text("seq"), text("kind"), text("ts"), text("version_id"));
  // The merge part hangs on merge_id alone. With merge_id "m1" and merge_state "undone" the line
  // ends in "  merge=m1 (undone)".
  if (kit::truthy(kit::member(item, "merge_id"))) line += fmt::format("  merge={} ({})", text("merge_id"), text("merge_state"));
  return line;
}

}  // namespace

std::string merge_error_text(const ZudevoError& error) {
  // A transport failure already carries a finished sentence, so it is taken as it stands before
  // the shared detail text is tried.
  if (const auto* transport = error.get_if<ZudevoError::Transport>()) return transport->text;
  return kit::detail_error_text(error);
}

CommandOutput merge_error_output(const ZudevoError& error) {
  const JsonValue object = {{"error", merge_error_text(error)}};
  return CommandOutput{.stdout_text = "", .stderr_text = json_pretty_utf8(object) + "\n", .exit_code = 1};
}

CommandOutput merge(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::merge>(invocation);
  if (!args) return args.error();
  const std::string& source = args->word(parameters::merge::source_slug);
  const std::string& target = args->word(parameters::merge::target_slug);
  // Both flags are sent as explicit booleans, so a run without commit says false rather than
  // leaving the member out.
  JsonValue body = {{"source_slug", source},
                    {"target_slug", target},
                    {"commit", args->flag(parameters::merge::commit)},
                    {"keep_source_as_aka", args->flag(parameters::merge::keep_source_as_aka)}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::merge>(), {}, std::move(body));
  if (!reply) return merge_error_output(reply.error());
  // The text is built before the check because the same JSON goes to stdout on success and to
  // stderr on failure.
  std::string text = json_pretty(*reply, false, true) + "\n";
  // A reply that names an error at all, even a null one, is a failed merge.
  if (reply->is_object() && reply->contains("error")) {
    return CommandOutput{.stdout_text = "", .stderr_text = std::move(text), .exit_code = 1};
  }
  return CommandOutput{.stdout_text = std::move(text), .stderr_text = "", .exit_code = 0};
}

CommandOutput entity_history(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::entity_history>(invocation);
  if (!args) return args.error();
  const std::string& entity_id = args->word(parameters::entity_history::entity_id);
  const bool json = args->flag(parameters::entity_history::json);
  // The entity id is a parameter of the route itself, so this request has neither query nor body.
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::entity_history>({.entity_id = entity_id}));
  if (!reply) return json_error_output(reply.error(), json);
  // JSON output comes before any look at "items", so an empty or oddly shaped reply is still
  // printed whole.
  if (json) return kit::json_output(*reply, kJsonStyle);
  const JsonValue* items = kit::member(*reply, "items");
  // Missing, not an array and empty all count as no history; the loop below may then rely on a
  // filled array.
  if (items == nullptr || !items->is_array() || items->empty()) {
    // The name comes from the reply, not from the argument; without an "entity_id" member the
    // sentence reads "No identity history for entity."
    const JsonValue* subject = kit::member(*reply, "entity_id");
    return kit::line_output(
        fmt::format("No identity history for {}.", subject == nullptr ? "entity" : kit::value_text(subject)));
  }
  std::vector<std::string> lines;
  for (const JsonValue& item : *items) lines.push_back(history_line(item));
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
