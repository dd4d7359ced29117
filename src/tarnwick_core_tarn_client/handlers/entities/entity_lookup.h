// Finding one entity attached to a facet by the name a user typed: the server's resolution
// first, then the answer read from it (the entity, or why there is none).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// GET …/{facet}/resolve?name={entity}: the resolution object, or the outcome that ends the
// command (a request error naming the entity, or an unreadable reply).
[[nodiscard]] std::expected<JsonValue, CommandOutput> resolve_entity(HttpTransport& transport, std::string_view facet,
                                                                     std::string_view entity);

// The resolved entity record, or the error outcome that says why there is none: blocked
// (before any candidates are looked at), not found with up to three suggestions, or not found
// in the facet.
[[nodiscard]] std::expected<JsonValue, CommandOutput> attached_entity(const JsonValue& resolution, std::string_view facet,
                                                                      std::string_view entity);

// resolve_entity, then attached_entity: the record, or the outcome that ends the command.
[[nodiscard]] std::expected<JsonValue, CommandOutput> find_attached_entity(HttpTransport& transport, std::string_view facet,
                                                                           std::string_view entity);

// The member `key` of an entity record when it is a string, else `fallback`.
std::string record_text(const JsonValue& record, std::string_view key, std::string_view fallback);

}  // namespace tarnwick_core_tarn_client::handlers::entities
