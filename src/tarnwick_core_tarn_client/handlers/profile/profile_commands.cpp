/*
 * Answers four commands about people: three share the person template, and list_active gathers a
 * paged collection by itself. Each parses its words first and returns the parse error before any
 * request is made. After a reply, --json prints the data itself and otherwise the text form is
 * printed. person gets its route and options from the Words type and its text from a function
 * pointer, so the three commands differ only in those two arguments.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/handlers/profile/profile_text.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_tarn_client/pagination.h"

namespace tarnwick_core_tarn_client::handlers::profile {
namespace {

// The status of a reply that failed as unreadable, when it had one.
std::optional<std::uint16_t> unreadable_status(const ZudevoError& error) {
  if (const auto* read = error.get_if<ZudevoError::ReadResponse>()) return read->status;
  if (const auto* unreadable = error.get_if<ZudevoError::UnreadableError>()) return unreadable->status;
  return std::nullopt;
}

// The detail form, with "profile not found" (the name as typed) for a 404 or an unknown entity.
CommandOutput request_error_output(const ZudevoError& error, const std::string& name) {
  const std::string not_found = "profile not found: " + name;
  // An unreadable reply carries no Message for the lambda below to inspect, so its 404 has to be
  // caught here. An empty status never equals 404.
  if (unreadable_status(error) == 404) return kit::error_output(not_found);
  return kit::detail_error_output(error, [&](const ZudevoError::Message& message) -> std::optional<std::string> {
    if (message.reason_code == "entity_not_found" || message.status == 404) return not_found;
    // Returning nothing leaves the wording to detail_error_output.
    return std::nullopt;
  });
}

// The text of a successful reply.
using PersonText = std::vector<std::string> (*)(const JsonValue&);

// full, brief and cadence: NAME, one GET, then JSON or the command's text.
template <class Words>
CommandOutput person(const CommandInvocation& invocation, PersonText text) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::string& name = args->word(Words::name);
  // The options only some of the three commands have.
  std::vector<QueryParam> query;
  // The requires test depends on the template parameter, so for a Words without this option the
  // branch is discarded and the missing name does not break the build. This assignment replaces
  // the whole query and must stay ahead of the push_back below.
  if constexpr (requires { Words::facets; }) query = kit::optional_query({{"facets", args->value(Words::facets)}});
  if constexpr (requires { Words::include_mentions; }) {
    if (args->flag(Words::include_mentions)) query.push_back(QueryParam::single("include_mentions", "true"));
  }
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<typename Words::route>({.name = name}), std::move(query));
  if (!reply) return request_error_output(reply.error(), name);
  // The JSON form prints the reply unshaped; the text function is not called.
  if (args->flag(Words::json)) return kit::json_output(*reply, kit::JsonStyle::CompactAscii);
  return kit::lines_output(text(*reply));
}

}  // namespace

CommandOutput full(const CommandInvocation& invocation) {
  return person<parameters::full>(invocation, &profile_text::full_lines);
}

CommandOutput brief(const CommandInvocation& invocation) {
  return person<parameters::brief>(invocation, &profile_text::brief_lines);
}

CommandOutput cadence(const CommandInvocation& invocation) {
  return person<parameters::cadence>(invocation, &profile_text::cadence_lines);
}

CommandOutput list_active(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list_active>(invocation);
  if (!args) return args.error();
  // The dereference relies on window_days having a default in the command table, which makes a
  // value present even when the option is not typed.
  const std::string window = *args->value_or_default(parameters::list_active::window_days);
  auto items = pagination::paginate_collection(invocation.transport, kit::route<routes::list_active>(),
                                               {QueryParam::single("window_days", window)}, std::nullopt);
  if (!items) return kit::detail_error_output(items.error());
  if (args->flag(parameters::list_active::json)) return kit::json_output(JsonValue(*items), kit::JsonStyle::CompactAscii);
  const std::vector<std::string> names = kit::string_values(JsonValue(*items));
  // With no names the text form prints nothing at all. The --json test comes earlier, so an empty
  // collection still goes through json_output there.
  if (names.empty()) return CommandOutput{};
  return kit::lines_output(names);
}

}  // namespace tarnwick_core_tarn_client::handlers::profile
