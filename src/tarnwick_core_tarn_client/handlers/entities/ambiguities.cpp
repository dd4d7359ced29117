// entities ambiguities and resolve-ambiguity.
#include "tarnwick_core_tarn_client/handlers/entities/ambiguities.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// "{kind}" and ":{facet}" when the facet is a string; "" for a scope that is no object.
std::string scope_text(const JsonValue* scope) {
  // A missing scope and one that is no object give the same empty text, so the head line of
  // `ambiguity_lines` then ends its scope field right after `scope=`.
  if (scope == nullptr || !scope->is_object()) return "";
  const JsonValue* kind = kit::member(*scope, "kind");
  std::string text = kind == nullptr ? "" : kit::value_text(kind);
  // Kind and facet are looked up apart from each other. A facet "work" without a kind gives
  // ":work", and a facet that is no string is left out, leaving the kind alone.
  if (const JsonValue* facet = kit::member(*scope, "facet"); facet != nullptr && facet->is_string()) {
    text += fmt::format(":{}", facet->get_ref<const std::string&>());
  }
  return text;
}

}  // namespace

// Repeats are kept here, because `ambiguity_lines` does the sorting and the dropping of
// duplicates. Anything but an array gives an empty list.
std::vector<std::string> collect_lanes(const JsonValue& origins) {
  std::vector<std::string> lanes;
  if (!origins.is_array()) return lanes;
  for (const JsonValue& origin : origins) {
    const JsonValue* lane = kit::member(origin, "lane");
    // The null and string tests have to come first, since `get_ref` may only be asked for a string
    // when the value holds one.
    if (lane != nullptr && lane->is_string() && !lane->get_ref<const std::string&>().empty()) {
      lanes.push_back(lane->get<std::string>());
    }
  }
  return lanes;
}

// The head line goes in first, so the result has at least one line even when origins and
// candidates are missing.
std::vector<std::string> ambiguity_lines(const JsonValue& item) {
  std::vector<std::string> lines{fmt::format(
      "{}  {}  [{}]  scope={}  tier={}", kit::value_text(kit::member(item, "ambiguity_id")),
      kit::value_text(kit::member(item, "original_query")), kit::value_text(kit::member(item, "status")),
      scope_text(kit::member(item, "scope")), kit::value_text(kit::member(item, "observed_tier")))};
  const JsonValue* origins = kit::member(item, "origins");
  std::vector<std::string> lanes = origins == nullptr ? std::vector<std::string>{} : collect_lanes(*origins);
  // `unique` only drops equal neighbours, so the sort has to come first: b, a, b becomes a, b, b
  // and then a, b. It returns the leftover tail, whose start is where `erase` begins.
  std::ranges::stable_sort(lanes);
  lanes.erase(std::ranges::unique(lanes).begin(), lanes.end());
  if (!lanes.empty()) lines.push_back(fmt::format("  from: {}", fmt::join(lanes, ", ")));
  if (const JsonValue* candidates = kit::member(item, "ranked_candidates"); candidates != nullptr && candidates->is_array()) {
    for (const JsonValue& candidate : *candidates) {
      lines.push_back(fmt::format("  - {} score={}",
                                  kit::labelled_id(kit::member(candidate, "id"), kit::member(candidate, "name")),
                                  kit::value_text(kit::member(candidate, "score"))));
    }
  }
  return lines;
}

CommandOutput ambiguities(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::ambiguities>(invocation);
  if (!args) return args.error();
  const std::optional<std::string> status = args->value(parameters::ambiguities::status);
  // Checked before anything is sent. The comparison is exact, so "Open" is refused, while leaving
  // the option out passes.
  if (status && *status != "open" && *status != "resolved") {
    return kit::error_output("Error: --status must be open or resolved.");
  }
  const bool json = args->flag(parameters::ambiguities::json);
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::ambiguities>(),
                                   kit::optional_query({{"status", status}}));
  if (!reply) return json_error_output(reply.error(), json);
  if (json) return kit::json_output(*reply, kJsonStyle);
  const JsonValue* items = kit::member(*reply, "items");
  // Missing, of another type or empty, `items` gives the same sentence. Under --json this is not
  // reached: the reply was already printed as it came.
  if (items == nullptr || !items->is_array() || items->empty()) return kit::line_output("No entity ambiguities found.");
  std::vector<std::string> lines;
  for (const JsonValue& item : *items) {
    for (std::string& line : ambiguity_lines(item)) lines.push_back(std::move(line));
  }
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
