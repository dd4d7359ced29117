#include "tarnwick_core_indexer/content/json_writer.h"

namespace tarnwick_core_indexer::content {

std::optional<std::string> write_compact_json(const JsonValue& value) {
  // nlohmann's compact dump is exactly the format above: its escapes, its shortest-round-trip
  // doubles with ".0" kept and its exponent form. Invalid UTF-8 throws, which is our "cannot".
  try {
    return value.dump();
  } catch (const JsonValue::exception&) {
    return std::nullopt;
  }
}

std::string format_json_double(double value) { return JsonValue(value).dump(); }

}  // namespace tarnwick_core_indexer::content
