#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client {

std::optional<JsonValue> parse_json_document(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  JsonValue value = JsonValue::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::expected<JsonValue, std::string> read_json_document(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("syntax error at line 1, column 1: unexpected byte-order mark");
  try {
    return JsonValue::parse(text);
  } catch (const JsonValue::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tarnwick_core_tarn_client
