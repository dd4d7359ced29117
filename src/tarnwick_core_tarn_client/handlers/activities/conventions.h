// What every activities command shares: its parser (the joined form for "--" spellings only),
// its record output and its stdin reader.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs {

// Every activities command parses its table with "-d=…" left unsplit (an unknown option).
inline constexpr kit::JoinedForm kJoinedForm = kit::JoinedForm::LongOnly;

// Every activities command prints JSON in the pretty form with non-ASCII kept.
inline constexpr kit::JsonStyle kJsonStyle = kit::JsonStyle::PrettyUtf8;

// With `json`, the reply's "record" (null when missing) as JSON; else its "markdown" string
// (empty when missing) and "\n".
CommandOutput record_output(const JsonValue& reply, bool json);

// True when the error is a server message whose reason code is exactly `code`.
bool reason_code_is(const ZudevoError& error, std::string_view code);

// Standard input, trimmed of Unicode white space, as one JSON object. Empty input is an empty
// object when `allow_empty`, else the not-an-object error.
[[nodiscard]] std::expected<JsonValue, std::string> parse_stdin_object(std::string_view stdin_text, bool allow_empty);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs
