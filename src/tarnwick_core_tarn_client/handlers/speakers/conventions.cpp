#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/gates.h"
#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::speakers {

std::string joined_lines(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).push_back('\n');
  return text;
}

CommandOutput text_output(const Lines& lines) {
  return CommandOutput{.stdout_text = joined_lines(lines), .stderr_text = "", .exit_code = 0};
}

std::string json_scalar_text(const JsonValue* value) { return kit::value_text_json_bools(value); }

std::optional<std::string> scalar_field_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !(value->is_string() || value->is_boolean() || value->is_number())) return std::nullopt;
  return json_scalar_text(value);
}

std::string field_text(const JsonValue& object, std::string_view key) {
  return json_scalar_text(kit::member(object, key));
}

std::size_t array_size(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_array() ? value->size() : 0;
}

std::size_t member_count(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_object() ? value->size() : 0;
}

std::optional<std::int64_t> json_i64(const JsonValue* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return kit::integer_value(value);
}

bool is_true(const JsonValue* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

std::string owner_centroid_identity(const JsonValue& reply) {
  return fmt::format("(principal: {}, cluster_size: {})", field_text(reply, "principal_id"),
                     field_text(reply, "cluster_size"));
}

CommandOutput json_output(const JsonValue& value) { return kit::json_output(value, kit::JsonStyle::PrettyAscii); }

std::expected<kit::ParsedArgs, CommandOutput> parse(const CommandInvocation& invocation,
                                                    std::span<const kit::ValueOptionSpec> value_options,
                                                    std::span<const kit::FlagSpec> flags) {
  auto parsed = kit::parse_args(invocation.argv, value_options, flags);
  if (!parsed) return std::unexpected(kit::error_output(parsed.error()));
  return std::move(*parsed);
}

std::expected<std::string, CommandOutput> required_positional(const kit::ParsedArgs& args, std::size_t index,
                                                              std::string_view name) {
  const std::string* word = args.positional(index);
  if (word == nullptr) return std::unexpected(kit::missing_argument_bare(name));
  return *word;
}

std::expected<std::vector<std::string>, CommandOutput> required_positionals(
    const kit::ParsedArgs& args, std::initializer_list<std::string_view> names) {
  std::vector<std::string> words;
  for (std::string_view name : names) {
    auto word = required_positional(args, words.size(), name);
    if (!word) return std::unexpected(word.error());
    words.push_back(std::move(*word));
  }
  return words;
}

std::expected<std::int64_t, CommandOutput> required_integer(const kit::ParsedArgs& args, std::size_t index,
                                                            std::string_view name) {
  const std::string* word = args.positional(index);
  const auto value = word == nullptr ? std::nullopt : kit::parse_i64(*word);
  if (!value) return std::unexpected(kit::missing_argument_bare(name));
  return *value;
}

JsonValue SentenceAddress::body() const {
  JsonValue body = JsonValue::object();
  body["day"] = day;
  body["stream"] = stream;
  body["segment_key"] = segment;
  body["source"] = source;
  body["sentence_id"] = sentence_id;
  return body;
}

std::string SentenceAddress::where() const { return fmt::format("{}/{}/{} #{}", day, stream, segment, sentence_id); }

std::expected<SentenceAddress, CommandOutput> sentence_address(const kit::ParsedArgs& args) {
  auto place = required_positionals(args, {"DAY", "STREAM", "SEGMENT", "SOURCE"});
  if (!place) return std::unexpected(place.error());
  auto sentence_id = required_integer(args, 4, "SENTENCE_ID");
  if (!sentence_id) return std::unexpected(sentence_id.error());
  return SentenceAddress{.day = (*place)[0],
                         .stream = (*place)[1],
                         .segment = (*place)[2],
                         .source = (*place)[3],
                         .sentence_id = *sentence_id};
}

Lines preamble(bool commit, std::string_view progress) {
  Lines lines;
  if (!commit) {
    lines.emplace_back(kit::kPreviewBanner);
    lines.emplace_back();
  }
  if (!progress.empty()) lines.emplace_back(progress);
  return lines;
}

std::string request_error_text(const ZudevoError& error) {
  return kit::request_error_text(error, kit::Unreachable::NotRunning);
}

CommandOutput request_error_output(const ZudevoError& error) { return kit::error_output(request_error_text(error)); }

std::string detail_or_message(const ZudevoError& error) {
  if (const auto* message = error.get_if<ZudevoError::Message>()) {
    return message->detail ? *message->detail : message->message;
  }
  return request_error_text(error);
}

CommandOutput detail_error_output(const ZudevoError& error) { return kit::error_output(detail_or_message(error)); }

CommandOutput request_error_output_keeping(const Lines& built, const ZudevoError& error) {
  return CommandOutput{.stdout_text = joined_lines(built), .stderr_text = request_error_text(error) + "\n", .exit_code = 1};
}

CommandOutput owner_centroid_error_output(const Lines& built, const ZudevoError& error) {
  return CommandOutput{
      .stdout_text = joined_lines(built), .stderr_text = "Error: " + detail_or_message(error) + "\n", .exit_code = 1};
}

bool has_reason(const ZudevoError& error, std::span<const std::string_view> codes) {
  const auto* message = error.get_if<ZudevoError::Message>();
  if (message == nullptr || !message->reason_code) return false;
  return std::ranges::find(codes, std::string_view(*message->reason_code)) != codes.end();
}

bool has_reason(const ZudevoError& error, std::initializer_list<std::string_view> codes) {
  return has_reason(error, std::span<const std::string_view>(codes.begin(), codes.size()));
}

CommandOutput routed_error(const ZudevoError& error, std::initializer_list<std::string_view> detail_codes) {
  return has_reason(error, detail_codes) ? detail_error_output(error) : request_error_output(error);
}

std::expected<JsonValue, ZudevoError> send(const CommandInvocation& invocation, ZudevoMethod method,
                                           std::string path, std::optional<JsonValue> body,
                                           std::vector<QueryParam> query) {
  return kit::zudevo_request(invocation.transport, method, std::move(path), std::move(query), std::move(body));
}

CommandOutput json_get_output(const CommandInvocation& invocation, std::string path) {
  auto reply = send(invocation, ZudevoMethod::Get, std::move(path));
  return reply ? json_output(*reply) : request_error_output(reply.error());
}

CommandOutput json_post_output(const CommandInvocation& invocation, std::string path) {
  auto reply = send(invocation, ZudevoMethod::Post, std::move(path));
  return reply ? json_output(*reply) : request_error_output(reply.error());
}

}  // namespace tarnwick_core_tarn_client::speakers
