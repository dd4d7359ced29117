/*
 * Reads a single JSON-lines record, folding every kind of unusable line into an empty result, and
 * words the warning for a line over the size limit.
 */
#include "tarnwick_core_indexer/content/json_lines.h"

#include <fmt/format.h>

#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

std::optional<JsonValue> parse_json_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = tarnwick_core_support::trim_unicode_white_space(line);
  if (line.empty()) return std::nullopt;
  auto value = parse_json_value(line);
  if (!value || !value->is_object()) return std::nullopt;
  // Moves the parsed object out, which spares a deep copy of what may be a very large record.
  return std::move(*value);
}

std::string long_line_warning(std::string_view path, std::size_t number) {
  return fmt::format("line {} of {} skipped: longer than {} bytes", number, path, kMaxJsonLineBytes);
}

}  // namespace tarnwick_core_indexer::content
