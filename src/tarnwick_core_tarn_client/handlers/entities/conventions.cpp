/*
 * Turns a failed request into the output a command returns. The wording is chosen by the server's
 * reason code, with the name or type filled in from the server's detail or the command's Subject.
 * map_entity_error passes that choice as a callback to the shared mapper in kit, and
 * json_error_output steps around it when --json is on and the server sent a message.
 */
#include "tarnwick_core_tarn_client/handlers/entities/conventions.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/json_format.h"
#include "tarnwick_core_tarn_client/kit/errors.h"

namespace tarnwick_core_tarn_client::handlers::entities {

std::optional<std::string> entity_message_text(const ZudevoError::Message& message, const Subject& subject) {
  // A message without a reason code becomes an empty view, which matches no code below and ends in
  // nullopt.
  const std::string_view code = message.reason_code ? std::string_view(*message.reason_code) : std::string_view();
  // The server's detail names the entity best; then what the command was asked about.
  auto named = [&] { return message.detail ? *message.detail : subject.name.value_or("entity"); };
  auto detail_text = [&]() -> std::optional<std::string> {
    if (!message.detail) return std::nullopt;
    return "Error: " + *message.detail;
  };
  if (code == "entity_busy") {
    return "I couldn't update that entity right now because it was busy. Try again in a moment.";
  }
  if (code == "entity_blocked") return fmt::format("Error: Entity '{}' is blocked.", named());
  if (code == "entity_not_found") return fmt::format("Error: Entity '{}' not found.", named());
  if (code == "invalid_entity_type") {
    // A Subject that carries just a name can't fill this text, so the choice is left to the
    // mapper.
    if (!subject.type) return std::nullopt;
    return fmt::format("Error: Invalid entity type '{}'.", *subject.type);
  }
  if (code == "entity_alias_conflict" || code == "invalid_request_value" || code == "entity_already_exists" ||
      code == "entity_operation_failed") {
    return detail_text();
  }
  if (code == "edge_index_unavailable") {
    return "I couldn't read your connections because the index hasn't been built yet. Run `journal indexer "
           "--rebuild-edges` to build it.";
  }
  return std::nullopt;
}

CommandOutput map_entity_error(const ZudevoError& error, const Subject& subject) {
  return kit::map_zudevo_error(error, kit::Unreachable::NotRunning,
                               [&](const ZudevoError::Message& message) { return entity_message_text(message, subject); });
}

CommandOutput json_error_output(const ZudevoError& error, bool json) {
  // get_if gives null when the error holds no server message. There is then no body to print, so
  // such an error is mapped to plain text even with --json.
  if (const auto* message = error.get_if<ZudevoError::Message>(); json && message != nullptr) {
    return CommandOutput{.stdout_text = "", .stderr_text = json_pretty_utf8(message->body) + "\n", .exit_code = 1};
  }
  return map_entity_error(error);
}

}  // namespace tarnwick_core_tarn_client::handlers::entities
