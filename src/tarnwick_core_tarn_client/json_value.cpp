#include "tarnwick_core_tarn_client/json_value.h"

#include "tarnwick_core_support/json_reader.h"

namespace tarnwick_core_tarn_client {

std::optional<JsonValue> parse_json_document(std::string_view text) {
  auto value = read_json_document(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

namespace {

// Every document a command reads goes through the shared depth-limited reader, so every value a
// command holds can be printed, copied and masked without deep recursion.
[[nodiscard]] std::expected<JsonValue, std::string> read_document(std::string_view text, int max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("syntax error at line 1, column 1: unexpected byte-order mark");
  return tarnwick_core_support::json_reader::parse_json_value(text, max_depth);
}

}  // namespace

std::expected<JsonValue, std::string> read_json_document(std::string_view text) {
  return read_document(text, tarnwick_core_support::json_reader::kMaxJsonDepth);
}

std::expected<JsonValue, std::string> read_user_json_document(std::string_view text) {
  return read_document(text, kMaxUserJsonDepth);
}

}  // namespace tarnwick_core_tarn_client
