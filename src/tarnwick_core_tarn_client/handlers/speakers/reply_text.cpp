/*
 * Reads members out of a JSON reply and turns them into output text for the speakers commands. The
 * readers accept a member of the wrong type: the counters give 0, the optional ones nothing, and
 * field_text whatever text the kit makes of it. Finished lines go through text_output, which ends
 * each with a line break and sets exit code 0.
 */
#include "tarnwick_core_tarn_client/handlers/speakers/reply_text.h"

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/outcome.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

std::string joined_lines(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).push_back('\n');
  return text;
}

CommandOutput text_output(const Lines& lines) {
  return CommandOutput{.stdout_text = joined_lines(lines), .stderr_text = "", .exit_code = 0};
}

// Use this rather than field_text when a value is to be compared, since an empty optional keeps a
// missing member apart from real text.
std::optional<std::string> scalar_field_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  if (value == nullptr || !(value->is_string() || value->is_boolean() || value->is_number())) return std::nullopt;
  return kit::value_text_json_bools(value);
}

std::string field_text(const JsonValue& object, std::string_view key) {
  return kit::value_text_json_bools(kit::member(object, key));
}

std::size_t array_size(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_array() ? value->size() : 0;
}

std::size_t member_count(const JsonValue& object, std::string_view key) {
  const JsonValue* value = kit::member(object, key);
  return value != nullptr && value->is_object() ? value->size() : 0;
}

// Both 3.0 and "3" give nothing, as neither is stored as an integer.
std::optional<std::int64_t> json_i64(const JsonValue* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return kit::integer_value(value);
}

bool is_true(const JsonValue* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

std::string owner_centroid_identity(const JsonValue& reply) {
  return fmt::format("(principal: {}, cluster_size: {})", field_text(reply, "principal_id"),
                     field_text(reply, "cluster_size"));
}


}  // namespace tarnwick_core_tarn_client::handlers::speakers
