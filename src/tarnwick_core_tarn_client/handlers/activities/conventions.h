// What every activities command shares: its parser (the joined form for "--" spellings only),
// its record output and its stdin reader.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::activities {

// Every activities command prints JSON in the pretty form with non-ASCII kept.
inline constexpr kit::JsonStyle kJsonStyle = kit::JsonStyle::PrettyUtf8;

// With `json`, the reply's "record" (null when missing) as JSON; else its "markdown" string
// (empty when missing) and "\n".
CommandOutput record_output(const JsonValue& reply, bool json);

// True when the error is a server message whose reason code is exactly `code`.
bool reason_code_is(const ZudevoError& error, std::string_view code);

// The most standard input an activities command reads: a larger input is refused unread.
inline constexpr std::size_t kMaxStdinJsonBytes = 64 * 1024 * 1024;

// The JSON text piped on standard input, or the outcome that ends the command: the read failure,
// or "Error: invalid JSON on stdin: …" for input past kMaxStdinJsonBytes.
[[nodiscard]] std::expected<std::string, CommandOutput> piped_json_text(const CommandInvocation& invocation);

// Standard input, trimmed of Unicode white space, as one JSON object nested no deeper than the
// user's limit (kMaxUserJsonDepth). Empty input is an empty
// object when `allow_empty`, else the not-an-object error.
[[nodiscard]] std::expected<JsonValue, std::string> parse_stdin_object(std::string_view stdin_text, bool allow_empty);

}  // namespace tarnwick_core_tarn_client::handlers::activities
