// What every entities command shares: its error texts (the reason codes
// the entities routes send), its --json error rule and its JSON style.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// How many close names a not-found answer suggests.
inline constexpr std::size_t kSuggestionCount = 3;

// Every --json reply of the group but merge's keeps its non-ASCII text.
inline constexpr kit::JsonStyle kJsonStyle = kit::JsonStyle::PrettyUtf8;

// The subject a command names in its error texts.
struct Subject {
  std::optional<std::string> name;  // the entity as typed or as stored
  std::optional<std::string> type;  // the entity type typed (attach, detect)
};

// The group's text for a server error, by reason code; nothing when the server's own message
// stands (an unknown code, or a code whose condition does not hold).
std::optional<std::string> entity_message_text(const ZudevoError::Message& message, const Subject& subject);

// The request error as the user reads it (an unreachable server is "tarnwick isn't running").
CommandOutput map_entity_error(const ZudevoError& error, const Subject& subject = {});

// With --json on, a server error prints the server's whole error object on stderr; every other
// case is map_entity_error without subject.
CommandOutput json_error_output(const ZudevoError& error, bool json);

}  // namespace tarnwick_core_tarn_client::handlers::entities
