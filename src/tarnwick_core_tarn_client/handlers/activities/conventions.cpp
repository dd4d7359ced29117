/*
 * Moves JSON between standard input, the server's replies and the printed result for the
 * activities commands. Piped text is first read under a size cap, then parsed into an object; the
 * first step fails with a finished CommandOutput, the second with bare text that its caller must
 * wrap. Replies are printed either as their record or as their markdown.
 */
#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"

#include <fmt/format.h>

#include "tarnwick_core_support/json_reader.h"
#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::activities {

namespace {
constexpr std::string_view kExpectedObjectText = "Error: expected JSON object on stdin.";
constexpr std::string_view kInvalidJsonPrefix = "Error: invalid JSON on stdin: ";
}  // namespace

std::expected<std::string, CommandOutput> piped_json_text(const CommandInvocation& invocation) {
  auto text = invocation.piped_stdin(kMaxStdinJsonBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  // Two layers: the outer error is already a finished output and passes through, while an empty
  // inner optional stands for input over the limit.
  if (!*text) {
    return std::unexpected(
        kit::error_output(fmt::format("{}input is larger than {} bytes", kInvalidJsonPrefix, kMaxStdinJsonBytes)));
  }
  return std::move(**text);
}

CommandOutput record_output(const JsonValue& reply, bool json) {
  if (json) {
    const JsonValue* record = kit::member(reply, "record");
    return kit::json_output(record != nullptr ? *record : JsonValue(nullptr), kJsonStyle);
  }
  const JsonValue* markdown = kit::member(reply, "markdown");
  return CommandOutput{
      .stdout_text = (markdown != nullptr && markdown->is_string() ? markdown->get<std::string>() : "") + "\n",
      .stderr_text = "",
      .exit_code = 0,
  };
}

bool reason_code_is(const ZudevoError& error, std::string_view code) {
  const auto* message = error.get_if<ZudevoError::Message>();
  // Errors of other kinds, and messages with no reason code, match no code, so callers can pass
  // any error here.
  return message != nullptr && message->reason_code && *message->reason_code == code;
}

std::expected<JsonValue, std::string> parse_stdin_object(std::string_view stdin_text, bool allow_empty) {
  const std::string_view text = tarnwick_core_support::trim_unicode_white_space(stdin_text);
  // White space alone counts as empty, because the trim comes first.
  if (text.empty()) {
    if (allow_empty) return JsonValue::object();
    return std::unexpected(std::string(kExpectedObjectText));
  }
  auto value = read_user_json_document(text);
  if (!value) return std::unexpected(std::string(kInvalidJsonPrefix) + value.error());
  if (!value->is_object()) {
    tarnwick_core_support::json_reader::release_json_value(*value);  // a large array may fill the memory left
    return std::unexpected(std::string(kExpectedObjectText));
  }
  return std::move(*value);
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
