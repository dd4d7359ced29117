/*
 * Parses a whole file as one JSON object; blank or malformed content and any other JSON value all
 * give the same empty list.
 */
#include "tarnwick_core_indexer/content/json_reader.h"

#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

std::vector<JsonValue> parse_json_document(std::string_view content) {
  std::vector<JsonValue> records;
  auto value = parse_json_value(tarnwick_core_support::trim_unicode_white_space(content));
  if (value && value->is_object()) records.push_back(std::move(*value));
  return records;
}

}  // namespace tarnwick_core_indexer::content
