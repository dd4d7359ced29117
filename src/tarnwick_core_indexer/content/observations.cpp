#include "tarnwick_core_indexer/content/observations.h"

#include <fmt/core.h>

#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {

std::string render_observation(const JsonValue& record) {
  const JsonValue* content = member(record, "content");
  std::string text = fmt::format("- {}", content == nullptr ? std::string() : display_text(*content));
  if (const JsonValue* day = member(record, "source_day"); day != nullptr && is_truthy(*day)) {
    text += fmt::format(" (observed: {})", display_text(*day));
  }
  return text;
}

}  // namespace tarnwick_core_indexer::content
