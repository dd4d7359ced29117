// entities move, aka and update.
#include "tarnwick_core_tarn_client/handlers/entities/edits.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/handlers/entities/entity_lookup.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// entities update --day changes the day's detection, not the attached entity its record updates.
kit::Route update_detected_route(std::string_view facet) {
  // Built by hand as a POST; fill_path puts the facet in place of {facet_name}.
  return kit::Route{.method = ZudevoMethod::Post,
                    .path = kit::fill_path("/app/entities/api/{facet_name}/update-detected", {{"facet_name", facet}})};
}

// The resolution of ENTITY in `facet`, which must exist: the lookup's own failure, or the
// facet-existence text naming the option the facet came from.
[[nodiscard]] std::expected<JsonValue, CommandOutput> resolve_in_existing_facet(HttpTransport& transport, const std::string& facet,
                                                                                const std::string& entity, std::string_view option) {
  // The whole resolution is returned and not just a yes or no, because move_entity goes on to read
  // the entity's record from the source one.
  auto resolution = resolve_entity(transport, facet, entity);
  if (!resolution) return std::unexpected(resolution.error());
  // The option appears in the text because a move names two facets: "Facet 'work' (--from) does
  // not exist." tells the user which one to correct.
  if (!kit::truthy(kit::member(*resolution, "facet_exists"))) {
    return std::unexpected(kit::error_output(fmt::format("Error: Facet '{}' ({}) does not exist.", facet, option)));
  }
  return resolution;
}

bool has_alias(const JsonValue& record, std::string_view alias) {
  const JsonValue* akas = kit::member(record, "aka");
  if (akas == nullptr) return false;
  // Aliases are compared byte for byte, so a known "Bob" does not match "bob". This is stricter
  // than the first-word test in aka, which ignores ASCII case.
  const std::vector<std::string> known = kit::string_values(*akas);
  return std::ranges::find(known, alias) != known.end();
}

}  // namespace

std::string alias_first_word(std::string_view name) {
  std::string kept;
  // Counts open parentheses so that nested ones are dropped as a whole: "Ann (x (y) z) Lee" goes
  // through depths 1, 2, 1, 0 and keeps "Ann" and "Lee". Walking by bytes is sound in UTF-8, where
  // the bytes of "(" and ")" never occur inside a longer character.
  int depth = 0;
  for (char c : name) {
    if (c == '(') {
      // A ")" with nothing open fails this test and is kept as ordinary text, so the depth never
      // goes below zero.
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      kept.push_back(c);
    }
  }
  const std::vector<std::string_view> words =
      tarnwick_core_support::split_unicode_white_space(tarnwick_core_support::trim_unicode_white_space(kept));
  // The words are views into `kept`, so the first is copied before that string ends. A name such
  // as "(Bob)" leaves no words and gives an empty result.
  return words.empty() ? "" : std::string(words.front());
}

CommandOutput move_entity(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::move_entity>(invocation);
  if (!args) return args.error();
  const std::string& entity = args->word(parameters::move_entity::entity);
  // Both facets are dereferenced below without a test, so the parser must have refused a command
  // that lacks either option.
  const std::optional<std::string> from = args->value(parameters::move_entity::from_facet);
  const std::optional<std::string> to = args->value(parameters::move_entity::to_facet);
  // Both facets must exist before the entity itself is examined.
  auto source = resolve_in_existing_facet(invocation.transport, *from, entity, "--from");
  if (!source) return source.error();
  // This asks about the same entity name, but the answer serves only to show that the facet
  // exists. Whether the entity resolves in the destination is not looked at here; the server
  // decides that when the move is posted.
  auto destination = resolve_in_existing_facet(invocation.transport, *to, entity, "--to");
  if (!destination) return destination.error();
  // Reads the record from the source resolution already at hand, which saves a third lookup. A
  // blocked or unknown entity ends the command here, before anything is posted.
  auto record = attached_entity(*source, *from, entity);
  if (!record) return record.error();
  // From here on the stored name replaces the typed one, in the request as well as in the
  // messages. The typed word remains the fallback for a record without a string name.
  const std::string name = record_text(*record, "name", entity);
  // Both flags are sent as booleans even when the user left them out, so the server gets an
  // explicit false.
  JsonValue body = {{"entity", name},
                    {"from_facet", *from},
                    {"to_facet", *to},
                    {"merge", args->flag(parameters::move_entity::merge)},
                    {"consent", args->flag(parameters::move_entity::consent)}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::move_entity>(), {}, std::move(body));
  if (!reply) return map_entity_error(reply.error(), Subject{.name = name});
  return kit::line_output(fmt::format("Moved entity '{}' from '{}' to '{}'.", name, *from, *to));
}

CommandOutput aka(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::aka>(invocation);
  if (!args) return args.error();
  const std::string& entity = args->word(parameters::aka::entity);
  const std::string& alias = args->word(parameters::aka::aka_);
  auto facet = kit::facet_or_env(args->value(parameters::aka::facet), invocation.env);
  if (!facet) return facet.error();
  auto record = find_attached_entity(invocation.transport, *facet, entity);
  if (!record) return record.error();
  const std::string name = record_text(*record, "name", "");
  // An alias that only repeats the first name adds nothing the server does not match already.
  const std::string first = alias_first_word(name);
  // For "Robert (Bob) Smith" the alias "robert" is skipped here, while "Bob" goes on to the next
  // test. The empty check covers a name that has no word outside its parentheses. Nothing is
  // posted in the skipped case.
  if (!first.empty() && tarnwick_core_support::ascii::iequals(first, alias)) {
    return kit::line_output(fmt::format("Alias '{}' is the first word of '{}' (skipped).", alias, name));
  }
  // A repeated alias ends with a plain line and not an error, so running the same command again
  // does no harm and posts nothing.
  if (has_alias(*record, alias)) {
    return kit::line_output(fmt::format("Alias '{}' already exists for '{}'.", alias, name));
  }
  // The stored name and the typed word travel separately, as exclude_name and entity, next to the
  // record's id.
  JsonValue body = {
      {"entity_id", record_text(*record, "id", "")}, {"aka", alias}, {"exclude_name", name}, {"entity", entity}};
  auto reply =
      kit::zudevo_request(invocation.transport, kit::route<routes::aka>({.facet_name = *facet}), {}, std::move(body));
  if (!reply) return map_entity_error(reply.error(), Subject{.name = name});
  return kit::line_output(fmt::format("Added alias '{}' to '{}'.", alias, name));
}

CommandOutput update(const CommandInvocation& invocation) {
  auto args = kit::parse<parameters::update>(invocation);
  if (!args) return args.error();
  const std::string& entity = args->word(parameters::update::entity);
  const std::string& description = args->word(parameters::update::description);
  auto facet = kit::facet_or_env(args->value(parameters::update::facet), invocation.env);
  if (!facet) return facet.error();
  // Only the option selects this branch. The facet may come from the environment, but a day is not
  // looked for there, so without --day the attached entity is updated.
  if (const std::optional<std::string> day = args->value(parameters::update::day)) {
    // A day's detection is updated by name; it need not be attached.
    JsonValue body = {{"day", *day}, {"entity", entity}, {"description", description}};
    auto reply = kit::zudevo_request(invocation.transport, update_detected_route(*facet), {}, std::move(body));
    // No record was fetched on this path, so the error names the entity as it was typed.
    if (!reply) return map_entity_error(reply.error(), Subject{.name = entity});
    return kit::line_output(fmt::format("Entity '{}' updated for {}.", entity, *day));
  }
  auto record = find_attached_entity(invocation.transport, *facet, entity);
  if (!record) return record.error();
  const std::string name = record_text(*record, "name", entity);
  // The id and stored name come from the record found above; the typed word is sent along as
  // entity.
  JsonValue body = {
      {"entity_id", record_text(*record, "id", "")}, {"description", description}, {"entity", entity}, {"name", name}};
  auto reply = kit::zudevo_request(invocation.transport, kit::route<routes::update>({.facet_name = *facet}), {},
                                   std::move(body));
  if (!reply) return map_entity_error(reply.error(), Subject{.name = name});
  return kit::line_output(fmt::format("Entity '{}' updated.", name));
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
