/*
 * Turns facet candidates and decision replies into single lines of text. Both functions only read
 * the JSON they are given and keep no state, so a missing member changes the wording and never
 * stops the line.
 */
#include "tarnwick_core_tarn_client/handlers/facets/candidate_lines.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::facets {
namespace {

// The value text, with a missing member as the empty text rather than "None".
std::string present_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value == nullptr ? "" : kit::value_text(value);
}

}  // namespace

std::string candidate_line(const JsonValue& candidate) {
  return fmt::format("{}  [{}]  count={}  last={}", present_text(candidate, "name"), present_text(candidate, "status"),
                     kit::value_text(kit::member(candidate, "count")), present_text(candidate, "last_surfaced"));
}

std::string decision_line(const JsonValue& reply, std::string_view action, std::string_view name_key) {
  const JsonValue* status_value = kit::member(reply, "status");
  // A missing status, or a number such as 3, becomes "None", matches no case below and ends in the
  // fallback line.
  const std::string status = status_value != nullptr && status_value->is_string() ? status_value->get<std::string>() : "None";
  if (status == "accepted") {
    // Only this line reads "facet_slug"; when the reply lacks it, the slug prints as "None".
    return fmt::format("Accepted facet candidate '{}' as '{}'.", name_key, kit::value_text(kit::member(reply, "facet_slug")));
  }
  if (status == "dismissed") return fmt::format("Dismissed facet candidate '{}'.", name_key);
  if (status == "already_accepted") return fmt::format("Facet candidate '{}' already accepted.", name_key);
  if (status == "already_dismissed") return fmt::format("Facet candidate '{}' already dismissed.", name_key);
  // An unknown status stays visible: action "accept", key "garden" and status "pending" give
  // "accept result for 'garden': pending".
  return fmt::format("{} result for '{}': {}", action, name_key, status);
}

}  // namespace tarnwick_core_tarn_client::handlers::facets
