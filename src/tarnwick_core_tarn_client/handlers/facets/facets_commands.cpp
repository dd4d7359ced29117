/*
 * Lists the facet review candidates and sends the decision to accept or dismiss one. Each command
 * parses its words first, then makes a single request, and a failed step returns its error output
 * at once. Listing fetches the whole list and narrows it here, while both decisions share one
 * template and leave their wording to decision_line.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/facets/candidate_lines.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::facets {
namespace {

// Words supplies both the name_key parameter and the route, so accept and dismiss differ only in
// that type and in the action word, which shows up only for an unknown status.
template <class Words>
CommandOutput decide(const CommandInvocation& invocation, std::string_view action) {
  auto args = kit::parse<Words>(invocation);
  if (!args) return args.error();
  const std::string& name_key = args->word(Words::name_key);
  JsonValue body = JsonValue::object();
  body["name_key"] = name_key;
  auto reply = kit::zudevo_request(invocation.transport, kit::route<typename Words::route>(), {}, std::move(body));
  if (!reply) return kit::not_running_error_output(reply.error());
  return kit::line_output(decision_line(*reply, action, name_key));
}

}  // namespace

CommandOutput list_candidates(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list_candidates>(invocation);
  if (!args) return args.error();
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::list_candidates>());
  if (!reply) return kit::not_running_error_output(reply.error());

  JsonValue candidates = JsonValue::array();
  // A reply without an "items" array counts as an empty list, not as an error.
  if (const JsonValue* items = kit::member(*reply, "items"); items != nullptr && items->is_array()) candidates = *items;
  // The status filter runs on the fetched list, not in the request. It compares exactly, so
  // "Pending" does not match "pending", and candidates without a text status are dropped.
  if (auto status = args->value(parameters::list_candidates::status)) {
    JsonValue kept = JsonValue::array();
    for (const JsonValue& candidate : candidates) {
      const JsonValue* own = kit::member(candidate, "status");
      if (own != nullptr && own->is_string() && own->get_ref<const std::string&>() == *status) kept.push_back(candidate);
    }
    candidates = std::move(kept);
  }
  // The flag counts wherever the word stands, also where the parser took it as a value.
  if (std::ranges::find(invocation.argv, "--json") != invocation.argv.end()) {
    // This comes after the filter and before the empty check, so --json prints the kept
    // candidates, or an empty array.
    return kit::json_output(candidates, kit::JsonStyle::PrettyUtf8);
  }
  if (candidates.empty()) return kit::line_output("No facet candidates found.");
  std::vector<std::string> lines;
  for (const JsonValue& candidate : candidates) lines.push_back(candidate_line(candidate));
  return kit::lines_output(lines);
}

CommandOutput accept(const CommandInvocation& invocation) {
  return decide<parameters::accept>(invocation, "accept");
}

CommandOutput dismiss(const CommandInvocation& invocation) {
  return decide<parameters::dismiss>(invocation, "dismiss");
}

}  // namespace tarnwick_core_tarn_client::handlers::facets
