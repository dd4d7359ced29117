#include "tarnwick_core_support/json_reader.h"

#include <algorithm>

#include <fmt/format.h>

namespace tarnwick_core_support::json_reader {

std::string too_deep_text(int max_depth) { return fmt::format("nesting exceeds {} levels", max_depth); }

std::string nul_byte_text() { return "unexpected NUL byte in JSON text"; }

std::expected<JsonValue, std::string> parse_json_value(std::string_view text) {
  return parse_json_value(text, kMaxJsonDepth);
}

std::expected<JsonValue, std::string> parse_json_value(std::string_view text, int max_depth) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(nul_byte_text());
  // The callback sees each container before it opens, at the depth of its parent; refusing a
  // container also stops it being built, so a deep text costs no more than a shallow one.
  bool too_deep = false;
  max_depth = std::min(max_depth, kMaxJsonDepth);
  const JsonValue::parser_callback_t limit_depth = [&too_deep, max_depth](int depth, JsonValue::parse_event_t event,
                                                               JsonValue&) {
    if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
        depth >= max_depth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  try {
    JsonValue value = JsonValue::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/true);
    if (too_deep) return std::unexpected(too_deep_text(max_depth));
    if (value.is_discarded()) return std::unexpected(std::string("value was discarded"));
    return value;
  } catch (const JsonValue::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tarnwick_core_support::json_reader
