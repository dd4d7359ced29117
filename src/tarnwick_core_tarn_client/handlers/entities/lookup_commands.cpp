// entities search (journal-wide) and entities list (one facet's attached or detected entities).
#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// entities list --day reads the day's detections instead of its record's attached entities.

constexpr std::string_view kNoEntities = "No entities found.";

const JsonValue* array_member(const JsonValue& reply, std::string_view key) {
  // An empty array counts as missing, so search and list need one null test before they print that
  // nothing was found. The result points into `reply`, which must stay alive while the items are
  // read.
  const JsonValue* value = kit::member(reply, key);
  return value != nullptr && value->is_array() && !value->empty() ? value : nullptr;
}

// "  - {name} ({type}): {description}"; `absent` stands in for a missing field.
std::string entity_line(const JsonValue& item, std::string_view absent) {
  auto field = [&](std::string_view key) {
    const JsonValue* value = kit::member(item, key);
    return value == nullptr ? std::string(absent) : kit::value_text(value);
  };
  return fmt::format("  - {} ({}): {}", field("name"), field("type"), field("description"));
}

std::string facets_text(const JsonValue& item) {
  const JsonValue* facets = kit::member(item, "facets");
  // Anything but an array gives an empty text, and search then leaves out the facets line for that
  // item.
  if (facets == nullptr || !facets->is_array()) return "";
  std::string text;
  for (std::size_t i = 0; i < facets->size(); ++i) {
    // The separator goes before each element but the first, so "work" and "home" give "work, home"
    // with no comma at the end.
    if (i > 0) text += ", ";
    text += kit::value_text(&(*facets)[i]);
  }
  return text;
}

}  // namespace

CommandOutput search(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::search>(invocation);
  if (!args) return args.error();
  // A positional query wins over --query.
  std::optional<std::string> query = args->value(parameters::search::query);
  // The positional word is optional here, so word() gives a pointer that is null when it was left
  // out, and the option's value then stands.
  if (const std::string* word = args->word(parameters::search::query_pos)) query = *word;
  std::vector<QueryParam> params = kit::optional_query({{"query", query},
                                                        {"type", args->value(parameters::search::type)},
                                                        {"facet", args->value(parameters::search::facet)},
                                                        {"since", args->value(parameters::search::since)}});
  // The limit is added apart from the optional filters because it is sent in every search, with
  // its default when the user gave none.
  params.push_back(QueryParam::single("limit", *args->value_or_default(parameters::search::limit)));
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::search>(), std::move(params));
  if (!reply) return map_entity_error(reply.error());
  const JsonValue* items = array_member(*reply, "items");
  if (items == nullptr) return kit::line_output(kNoEntities);
  // The number is the size of the array received, in a search that was sent with a limit, so it
  // need not be the count of every match.
  std::vector<std::string> lines{fmt::format("{} entities:", items->size())};
  for (const JsonValue& item : *items) {
    lines.push_back(entity_line(item, "None"));
    if (std::string facets = facets_text(item); !facets.empty()) lines.push_back("    facets: " + facets);
  }
  return kit::lines_output(lines);
}

CommandOutput list(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::list>(invocation);
  if (!args) return args.error();
  std::optional<std::string> facet_given = args->value(parameters::list::facet);
  // The facet is chosen in a fixed order: the positional word, then the option, then what
  // facet_or_env finds in the environment. The command ends here if none of them gives one.
  if (const std::string* word = args->word(parameters::list::facet_pos)) facet_given = *word;
  auto facet = kit::facet_or_env(facet_given, invocation.env);
  if (!facet) return facet.error();
  const std::optional<std::string> day = args->value(parameters::list::day);
  kit::Route route = kit::route<routes::list>({.facet_name = *facet});
  std::vector<QueryParam> params;
  if (day) {
    // The day's detections are read with a GET of the path `detect` POSTs to.
    route = kit::route<routes::detect>({.facet_name = *facet});
    // This must come after the assignment above, which replaces the whole route and its method
    // with it. Set earlier, the GET would be lost and the request would go out as a POST.
    route.method = ZudevoMethod::Get;
    params.push_back(QueryParam::single("day", *day));
  }
  auto reply = kit::zudevo_request(invocation.transport, std::move(route), std::move(params));
  if (!reply) return map_entity_error(reply.error());
  // The two endpoints answer in different shapes: detections come under "items", a facet's
  // attached entities under "attached". The key must change together with the route chosen above.
  const JsonValue* entities = array_member(*reply, day ? "items" : "attached");
  if (entities == nullptr) return kit::line_output(kNoEntities);
  // The label sits between the count and the noun, so two attached entities are headed "2 attached
  // entities:".
  const std::string label = day ? fmt::format("detected for {}", *day) : std::string("attached");
  std::vector<std::string> lines{fmt::format("{} {} entities:", entities->size(), label)};
  // A missing field is left blank here, where search prints "None".
  for (const JsonValue& entity : *entities) lines.push_back(entity_line(entity, ""));
  return kit::lines_output(lines);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
