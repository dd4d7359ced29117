/*
 * Renders one observation as a single list item, with the day it was observed added only when the
 * record holds a truthy one.
 */
#include "tarnwick_core_indexer/content/observations.h"

#include <fmt/core.h>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {

std::string render_observation(const JsonValue& record) {
  std::string text = fmt::format("- {}", display_member(record, "content"));
  if (const JsonValue* day = member(record, "source_day"); day != nullptr && is_truthy(*day)) {
    text += fmt::format(" (observed: {})", display_text(*day));
  }
  return text;
}

}  // namespace tarnwick_core_indexer::content
