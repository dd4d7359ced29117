/*
 * Finds an entity's record in a facet from the name a user typed, in two steps. resolve_entity
 * asks the server and returns its resolution object; attached_entity sends nothing and reads that
 * object as either a record or a reason for failure. find_attached_entity chains the two, while a
 * caller that needs more of the resolution runs them apart. A failure travels as an unexpected
 * CommandOutput that a command can return as it stands.
 */
#include "tarnwick_core_tarn_client/handlers/entities/entity_lookup.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::entities {
namespace {

// An entity's name resolved in a facet, asked before the commands that act on an attached entity.
kit::Route resolve_route(std::string_view facet) {
  // The path holds the facet alone; resolve_entity adds the entity's name as a query parameter.
  return kit::Route{.method = ZudevoMethod::Get,
                    .path = kit::fill_path("/app/entities/api/{facet_name}/resolve", {{"facet_name", facet}})};
}

}  // namespace

std::expected<JsonValue, CommandOutput> resolve_entity(HttpTransport& transport, std::string_view facet,
                                                       std::string_view entity) {
  auto reply = kit::zudevo_request(transport, resolve_route(facet), {QueryParam::single("name", std::string(entity))});
  if (!reply) return std::unexpected(map_entity_error(reply.error(), Subject{.name = std::string(entity)}));
  // What follows looks up members by key, so a reply of another JSON type stops here as
  // unreadable.
  if (!reply->is_object()) return std::unexpected(kit::error_output(kit::kUnreadableReplyText));
  return std::move(*reply);
}

std::expected<JsonValue, CommandOutput> attached_entity(const JsonValue& resolution, std::string_view facet,
                                                        std::string_view entity) {
  // A resolved object wins over the blocked flag and the candidates. It is returned as a copy, so
  // the record outlives the resolution. A null or other non-object value moves on to the reasons
  // below.
  if (const JsonValue* resolved = kit::member(resolution, "resolved"); resolved != nullptr && resolved->is_object()) {
    return *resolved;
  }
  if (kit::truthy(kit::member(resolution, "blocked"))) {
    // The name the server reports as blocked is preferred to the typed one, which may differ from
    // it.
    return std::unexpected(kit::error_output(
        fmt::format("Error: Entity '{}' is blocked.", record_text(resolution, "blocked_name", entity))));
  }
  if (const JsonValue* candidates = kit::member(resolution, "candidates");
      candidates != nullptr && candidates->is_array() && !candidates->empty()) {
    std::string names;
    // Stops at the end of the list or at kSuggestionCount, whichever comes first: five candidates
    // give three names.
    for (std::size_t i = 0; i < candidates->size() && i < kSuggestionCount; ++i) {
      if (i > 0) names += ", ";
      if (const JsonValue* name = kit::member((*candidates)[i], "name")) names += kit::value_text(name);
    }
    return std::unexpected(kit::error_output(fmt::format("Error: Entity '{}' not found. Did you mean: {}", entity, names)));
  }
  return std::unexpected(kit::error_output(fmt::format("Error: Entity '{}' not found in facet '{}'.", entity, facet)));
}

std::expected<JsonValue, CommandOutput> find_attached_entity(HttpTransport& transport, std::string_view facet,
                                                             std::string_view entity) {
  auto resolution = resolve_entity(transport, facet, entity);
  if (!resolution) return std::unexpected(resolution.error());
  return attached_entity(*resolution, facet, entity);
}

std::string record_text(const JsonValue& record, std::string_view key, std::string_view fallback) {
  const JsonValue* value = kit::member(record, key);
  // A number or other non-string value gives the fallback and is not converted, while an empty
  // string is returned as it is.
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
