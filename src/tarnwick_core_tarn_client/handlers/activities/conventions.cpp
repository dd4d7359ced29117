#include "tarnwick_core_tarn_client/handlers/activities/conventions.h"

#include "tarnwick_core_support/white_space.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs {

namespace {
constexpr std::string_view kExpectedObjectText = "Error: expected JSON object on stdin.";
}  // namespace

std::expected<kit::ParsedArgs, CommandOutput> parse_activity_args(std::span<const std::string> words,
                                                                  std::span<const kit::ValueOptionSpec> value_options,
                                                                  std::span<const kit::FlagSpec> flags) {
  auto parsed = kit::parse_args(words, value_options, flags, kit::Positionals::Accept, kit::JoinedForm::LongOnly);
  if (!parsed) return std::unexpected(kit::error_output(parsed.error()));
  return std::move(*parsed);
}

CommandOutput activity_json_output(const JsonValue& value) { return kit::json_output(value, kit::JsonStyle::PrettyUtf8); }

CommandOutput record_output(const JsonValue& reply, bool json) {
  if (json) {
    const JsonValue* record = kit::member(reply, "record");
    return activity_json_output(record != nullptr ? *record : JsonValue(nullptr));
  }
  const JsonValue* markdown = kit::member(reply, "markdown");
  return CommandOutput{
      .stdout_text = (markdown != nullptr && markdown->is_string() ? markdown->get<std::string>() : "") + "\n",
      .stderr_text = "",
      .exit_code = 0,
  };
}

CommandOutput activities_error_output(const ZudevoError& error) {
  return kit::map_zudevo_error(error, kit::Unreachable::NotRunning);
}

bool reason_code_is(const ZudevoError& error, std::string_view code) {
  const auto* message = error.get_if<ZudevoError::Message>();
  return message != nullptr && message->reason_code && *message->reason_code == code;
}

std::expected<JsonValue, std::string> parse_stdin_object(std::string_view stdin_text, bool allow_empty) {
  const std::string_view text = tarnwick_core_support::trim_unicode_white_space(stdin_text);
  if (text.empty()) {
    if (allow_empty) return JsonValue::object();
    return std::unexpected(std::string(kExpectedObjectText));
  }
  auto value = read_json_document(text);
  if (!value) return std::unexpected("Error: invalid JSON on stdin: " + value.error());
  if (!value->is_object()) return std::unexpected(std::string(kExpectedObjectText));
  return std::move(*value);
}

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_activities_native_command_rs
