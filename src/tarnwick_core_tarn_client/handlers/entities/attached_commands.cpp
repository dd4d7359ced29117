// entities attach, detect, observations and observe: one entity inside one facet.
#include <fmt/format.h>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/entities/entity_lookup.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// TYPE, ENTITY and DESCRIPTION of attach and detect (checked in that order), and the facet.
struct NewEntity {
  std::string type;
  std::string entity;
  std::string description;
  std::string facet;
};

// Serves both commands because their parameter sets use the same member names: `facet`, `type_`,
// `entity` and `description`. The facet is settled first, and its failure comes back as the
// finished outcome for the handler to return.
template <class Words>
[[nodiscard]] std::expected<NewEntity, CommandOutput> new_entity(const CommandInvocation& invocation,
                                                                 const kit::Args<Words>& args) {
  auto facet = kit::facet_or_env(args.value(Words::facet), invocation.env);
  if (!facet) return std::unexpected(facet.error());
  // Braces evaluate their elements from left to right, so the words are read in the order TYPE,
  // ENTITY, DESCRIPTION. Keep the fields of `NewEntity` in step with this list, since they are
  // filled by position.
  return NewEntity{args.word(Words::type_), args.word(Words::entity), args.word(Words::description), std::move(*facet)};
}

// The facet's attached entity named by ENTITY, and its stored name ("" when it has none).
struct Attached {
  std::string facet;
  std::string name;
};

// `Words` only has to offer `facet` here; the caller reads ENTITY itself and passes it in. The
// facet must be known before the lookup, which searches inside it. Either failure is already the
// outcome to print.
template <class Words>
[[nodiscard]] std::expected<Attached, CommandOutput> attached_in_facet(const CommandInvocation& invocation,
                                                                       const kit::Args<Words>& args,
                                                                       const std::string& entity) {
  auto facet = kit::facet_or_env(args.value(Words::facet), invocation.env);
  if (!facet) return std::unexpected(facet.error());
  auto record = find_attached_entity(invocation.transport, *facet, entity);
  if (!record) return std::unexpected(record.error());
  // The stored name is handed on, not the word the user typed, so the requests and messages that
  // follow use the name found in the record.
  return Attached{*facet, record_text(*record, "name", "")};
}

}  // namespace

// Words and facet are settled before the one POST. A refusal by the server is then sorted into
// "already there", which is reported as an ordinary line, and everything else, which goes to
// `map_entity_error`.
CommandOutput attach(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::attach>(invocation);
  if (!args) return args.error();
  auto given = new_entity<parameters::attach>(invocation, *args);
  if (!given) return given.error();
  // The fields are copied into the body, not moved, because `given` is still needed for the route
  // and the messages below.
  JsonValue body = {{"type", given->type}, {"name", given->entity}, {"description", given->description}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::attach>({.facet_name = given->facet}), {},
                                   std::move(body));
  if (!reply) {
    // Attaching twice is no failure: the entity is where the user wants it.
    const auto* message = reply.error().get_if<ZudevoError::Message>();
    // `get_if` gives null when the error is of another kind than a `Message`, so the pointer is
    // tested before its reason code is read.
    if (message != nullptr && message->reason_code == "entity_already_exists") {
      return kit::line_output(fmt::format("Entity '{}' already attached.", given->entity));
    }
    return map_entity_error(reply.error(), Subject{.name = given->entity, .type = given->type});
  }
  return kit::line_output(fmt::format("Entity '{}' attached.", given->entity));
}

// Works like `attach` but for one day, which is resolved after the words and the facet; a failure
// in any of them ends the command before a request goes out.
CommandOutput detect(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::detect>(invocation);
  if (!args) return args.error();
  auto given = new_entity<parameters::detect>(invocation, *args);
  if (!given) return given.error();
  auto day = kit::day_or_env(args->value(parameters::detect::day), invocation.env);
  if (!day) return day.error();
  // The entity travels under "entity" here, while `attach` sends it under "name".
  JsonValue body = {
      {"day", *day}, {"type", given->type}, {"entity", given->entity}, {"description", given->description}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::detect>({.facet_name = given->facet}), {},
                                   std::move(body));
  if (!reply) return map_entity_error(reply.error(), Subject{.name = given->entity, .type = given->type});
  // The name in the reply wins over the typed one, which only fills in when the reply has none.
  return kit::line_output(
      fmt::format("Entity '{}' detected for {}.", record_text(*reply, "name", given->entity), *day));
}

// Takes two steps: `attached_in_facet` finds the record, then its stored name selects the
// observations. The second request depends on the first, so the order cannot change.
CommandOutput observations(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::observations>(invocation);
  if (!args) return args.error();
  const std::string& entity = args->word(parameters::observations::entity);
  auto attached = attached_in_facet<parameters::observations>(invocation, *args, entity);
  if (!attached) return attached.error();
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::observations>({.facet_name = attached->facet}),
                          {QueryParam::single("name", attached->name)});
  if (!reply) return map_entity_error(reply.error(), Subject{.name = attached->name});
  const JsonValue* items = kit::member(*reply, "items");
  // A reply without an `items` array is reported the same way as an empty one.
  if (items == nullptr || !items->is_array() || items->empty()) {
    return kit::line_output(fmt::format("No observations for '{}'.", attached->name));
  }
  // The count is the length of the array in this reply, not a separate total from the server.
  std::vector<std::string> lines{fmt::format("{} observations for '{}':", items->size(), attached->name)};
  for (std::size_t i = 0; i < items->size(); ++i) {
    const JsonValue* content = kit::member((*items)[i], "content");
    // Numbering starts at 1. An item without `content` keeps its number with nothing after it, so
    // the last number still matches the count in the heading.
    lines.push_back(fmt::format("  {}. {}", i + 1, content == nullptr ? "" : kit::value_text(content)));
  }
  return kit::lines_output(lines);
}

// Looks the entity up first, as `observations` does, then posts under the stored name. The word
// the user typed goes along as "entity", so the body carries both.
CommandOutput observe(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::observe>(invocation);
  if (!args) return args.error();
  const std::string& entity = args->word(parameters::observe::entity);
  const std::string& content = args->word(parameters::observe::content);
  auto attached = attached_in_facet<parameters::observe>(invocation, *args, entity);
  if (!attached) return attached.error();
  const std::optional<std::string> source_day = args->value(parameters::observe::source_day);
  JsonValue body = {{"name", attached->name},
                    {"content", content},
                    {"source_day", source_day ? JsonValue(*source_day) : JsonValue(nullptr)},
                    {"entity", entity}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::observe>({.facet_name = attached->facet}),
                                   {}, std::move(body));
  if (!reply) return map_entity_error(reply.error(), Subject{.name = attached->name});
  return kit::line_output(fmt::format("Observation added to '{}'.", attached->name));
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
