#include "tarnwick_core_indexer/content/json_reader.h"

#include <fmt/format.h>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

std::expected<JsonValue, std::string> parse_json_value(std::string_view text) {
  // The callback sees each container before it opens, at the depth of its parent; refusing a
  // container also stops it being built, so a deep file costs no more than a shallow one.
  bool too_deep = false;
  const JsonValue::parser_callback_t limit_depth = [&too_deep](int depth, JsonValue::parse_event_t event,
                                                               JsonValue&) {
    if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  try {
    JsonValue value = JsonValue::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/true);
    if (too_deep) return std::unexpected(fmt::format("nesting exceeds {} levels", kMaxJsonDepth));
    if (value.is_discarded()) return std::unexpected(std::string("value was discarded"));
    return value;
  } catch (const JsonValue::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::vector<JsonValue> parse_jsonl_records(std::string_view content) {
  std::vector<JsonValue> records;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    if (auto record = parse_json_line(content.substr(start, end - start))) records.push_back(std::move(*record));
    start = end + 1;
  }
  return records;
}

std::vector<JsonValue> parse_json_document(std::string_view content) {
  std::vector<JsonValue> records;
  auto value = parse_json_value(tarnwick_core_support::trim_unicode_white_space(content));
  if (value && value->is_object()) records.push_back(std::move(*value));
  return records;
}

}  // namespace tarnwick_core_indexer::content
