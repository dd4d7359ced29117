#include "tarnwick_core_tarn_client/json_value.h"

#include "tarnwick_core_support/json_reader.h"

namespace tarnwick_core_tarn_client {

std::optional<JsonValue> parse_json_document(std::string_view text) {
  auto value = read_json_document(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Every document a command reads goes through the shared depth-limited reader, so every value a
// command holds can be printed, copied and masked without deep recursion.
std::expected<JsonValue, std::string> read_json_document(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("syntax error at line 1, column 1: unexpected byte-order mark");
  return tarnwick_core_support::json_reader::parse_json_value(text);
}

}  // namespace tarnwick_core_tarn_client
