#include "tarnwick_core_indexer/content/json_reader.h"

#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

std::vector<JsonValue> parse_jsonl_records(std::string_view content) {
  std::vector<JsonValue> records;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = tarnwick_core_support::trim_unicode_white_space(line);
    if (line.empty()) continue;
    auto value = parse_json_value(line);
    if (value && value->is_object()) records.push_back(std::move(*value));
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
