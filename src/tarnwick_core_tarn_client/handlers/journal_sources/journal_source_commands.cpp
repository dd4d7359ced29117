/*
 * Each command here parses its arguments, sends one request for the named journal source and turns
 * the reply into text. list_staged prints the items it gets back, while the resolve commands build
 * a JSON body and hand it to post_and_say with a function that words the success line. Errors from
 * either path meet in request_error_output, which tries the texts for known reason codes before
 * the shared ones. A parse failure returns before any request is made.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::journal_sources {
namespace {

enum class Command { ListStaged, Other };

// The module's own words for three reason codes; nothing for any other server error.
std::optional<std::string> reason_code_text(const ZudevoError::Message& message, const std::string& source,
                                            Command command) {
  // Without a reason code there is nothing to match on, and the empty result leaves the wording to
  // map_zudevo_error.
  if (!message.reason_code) return std::nullopt;
  const std::string& code = *message.reason_code;
  // The detail is preferred and the message is the fallback, so a server error with only a message
  // still gives text after "Error: ".
  const std::string server_words = message.detail.value_or(message.message);
  if (code == "journal_source_problem") {
    return fmt::format(
        "Error: Import source '{}' not found. Check available sources in "
        "~/.local/share/tarnwick/app-storage/import/journal_sources/.",
        source);
  }
  if (code == "invalid_request_value") {
    // list_staged is the command here that sends an area, so the fixed text fits it alone; the
    // resolve commands show what the server said about their own values.
    if (command == Command::ListStaged) return std::string("Error: Area must be one of: entities, facets, config.");
    return "Error: " + server_words;
  }
  if (code == "import_not_found") return "Error: " + server_words;
  return std::nullopt;
}

// The reason codes first; every other error reads as the skeleton's plain form.
CommandOutput request_error_output(const ZudevoError& error, const std::string& source, Command command) {
  return kit::map_zudevo_error(error, kit::Unreachable::NotRunning, [&](const ZudevoError::Message& message) {
    return reason_code_text(message, source, command);
  });
}

// POSTs `body` to the command's `route` for the source; on success, the line `line_of_reply` makes of
// the reply.
CommandOutput post_and_say(const CommandInvocation& invocation, kit::Route route, const std::string& source,
                           JsonValue body, auto line_of_reply) {
  // route and body are moved into the request and must not be read after this line; source is
  // still needed for the error text.
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), {}, std::move(body));
  if (!reply) return request_error_output(reply.error(), source, Command::Other);
  return kit::line_output(line_of_reply(*reply));
}

}  // namespace

// Prints one line of JSON per staged item, in the order of the reply, so two items give two lines
// with no enclosing array.
CommandOutput list_staged(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list_staged>(invocation);
  if (!args) return args.error();
  const std::string& source = args->value(parameters::list_staged::source);
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::list_staged>({.name = source}),
                                   kit::optional_query({{"area", args->value(parameters::list_staged::area)}}));
  if (!reply) return request_error_output(reply.error(), source, Command::ListStaged);
  const JsonValue* items = kit::member(*reply, "items");
  // A reply with no items member, one that is not an array and an empty array all end the same
  // way, with the default output and no message.
  if (items == nullptr || !items->is_array() || items->empty()) return CommandOutput{};
  std::string out;
  for (const JsonValue& item : *items) out += write_spaced_json(item) + "\n";
  return CommandOutput{.stdout_text = std::move(out), .stderr_text = "", .exit_code = 0};
}

CommandOutput resolve_config(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::resolve_config>(invocation);
  if (!args) return args.error();
  const std::string& field = args->word(parameters::resolve_config::field);
  const std::string& action = args->word(parameters::resolve_config::action);
  const std::string& source = args->value(parameters::resolve_config::source);
  JsonValue body = {{"field", field}, {"action", action}};
  kit::Route route = kit::route<routes::resolve_config>({.name = source});
  // The function captures field and action by reference, and they refer into args. That holds
  // because post_and_say calls it before it returns; storing it for later would leave the
  // references dangling.
  return post_and_say(invocation, std::move(route), source, std::move(body), [&](const JsonValue&) {
    return fmt::format("Resolved config field {} with action {}.", field, action);
  });
}

CommandOutput resolve_config_all(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::resolve_config_all>(invocation);
  if (!args) return args.error();
  const std::string& source = args->value(parameters::resolve_config_all::source);
  const std::string& category = args->value(parameters::resolve_config_all::category);
  JsonValue body = {{"category", category}};
  kit::Route route = kit::route<routes::resolve_config_all>({.name = source});
  return post_and_say(invocation, std::move(route), source, std::move(body), [&](const JsonValue& reply) {
    // The number comes from the server's reply, not from anything counted here. A count that
    // json_int64 yields no value for prints as 0, as in "Applied 0 facets config field(s)." for
    // the category facets.
    return fmt::format("Applied {} {} config field(s).", kit::json_int64(kit::member(reply, "count")).value_or(0), category);
  });
}

CommandOutput resolve_entity(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::resolve_entity>(invocation);
  if (!args) return args.error();
  const std::string& source_id = args->word(parameters::resolve_entity::source_id);
  const std::string& action = args->word(parameters::resolve_entity::action);
  const std::string& source = args->value(parameters::resolve_entity::source);
  // Optional, and not checked against the action here: a merge without a target is still sent, and
  // the server decides on it.
  const auto target = args->value(parameters::resolve_entity::target);
  JsonValue body = JsonValue::object();
  body["source_id"] = source_id;
  body["action"] = action;
  // The member is present in every request, as null when no target was given, so the body has the
  // same three members for each action.
  body["target"] = target ? JsonValue(*target) : JsonValue(nullptr);
  kit::Route route = kit::route<routes::resolve_entity>({.name = source});
  return post_and_say(invocation, std::move(route), source, std::move(body), [&](const JsonValue& reply) {
    // The success line follows the action that was asked for. Whatever is neither create nor merge
    // reads as a skip, so a new action needs its own branch here or it will be reported as
    // "Skipped staged entity".
    if (action == "create") {
      const JsonValue* target_id = kit::member(reply, "target_id");
      // The new entity's id is known only from the reply. If it is missing or not a string the
      // line says "None" and the command still reports success, because the request itself went
      // through.
      const std::string id = target_id != nullptr && target_id->is_string() ? target_id->get<std::string>() : "None";
      return fmt::format("Created entity {} from {}.", id, source_id);
    }
    if (action == "merge") return fmt::format("Merged {} into {}.", source_id, target.value_or("None"));
    return fmt::format("Skipped staged entity {}.", source_id);
  });
}

CommandOutput resolve_staged_facet(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::resolve_staged_facet>(invocation);
  if (!args) return args.error();
  const std::string& staged_file = args->word(parameters::resolve_staged_facet::staged_file);
  const bool apply = args->flag(parameters::resolve_staged_facet::apply);
  const std::string& source = args->value(parameters::resolve_staged_facet::source);
  // Leaving out the apply flag is not a dry run: it sends mode "skip", which is a resolution of
  // its own. The same flag picks the verb in the success line, so the two must change together.
  JsonValue body = {{"staged_file", staged_file}, {"mode", apply ? "apply" : "skip"}};
  kit::Route route = kit::route<routes::resolve_staged_facet>({.name = source});
  return post_and_say(invocation, std::move(route), source, std::move(body), [&](const JsonValue&) {
    return fmt::format("{} staged facet file {}.", apply ? "Applied" : "Skipped", staged_file);
  });
}

}  // namespace tarnwick_core_tarn_client::handlers::journal_sources
