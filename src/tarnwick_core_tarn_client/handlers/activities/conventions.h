// What every activities command shares: its parser (the joined form for "--" spellings only),
// its outputs and its error texts.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs {

inline constexpr kit::ValueOptionSpec kFacetOption{"--facet", "-f"};
inline constexpr kit::ValueOptionSpec kDayOption{"--day", "-d"};
inline constexpr kit::FlagSpec kJsonFlag{"--json"};

// The kit parser with "-d=…" left unsplit (an unknown option); a parse error is its error_output.
[[nodiscard]] std::expected<kit::ParsedArgs, CommandOutput> parse_activity_args(std::span<const std::string> words,
                                                                  std::span<const kit::ValueOptionSpec> value_options,
                                                                  std::span<const kit::FlagSpec> flags);

// The value in the pretty form with non-ASCII kept, and "\n".
CommandOutput activity_json_output(const JsonValue& value);

// With `json`, the reply's "record" (null when missing) as JSON; else its "markdown" string
// (empty when missing) and "\n".
CommandOutput record_output(const JsonValue& reply, bool json);

// The standard texts, "tarn: tarnwick isn't running. …" for an unreachable server.
CommandOutput activities_error_output(const ZudevoError& error);

// True when the error is a server message whose reason code is exactly `code`.
bool reason_code_is(const ZudevoError& error, std::string_view code);

// Standard input, trimmed of Unicode white space, as one JSON object. Empty input is an empty
// object when `allow_empty`, else the not-an-object error.
[[nodiscard]] std::expected<JsonValue, std::string> parse_stdin_object(std::string_view stdin_text, bool allow_empty);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs
