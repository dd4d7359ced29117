#include "tarnwick_core_indexer/content/json_reader.h"

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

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
