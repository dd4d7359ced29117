// Entity observations (`facets/<facet>/entities/<entity>/observations.jsonl`): one list item
// per observation.
#pragma once

#include <string>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// "- <content>", with " (observed: <source_day>)" when the record names a day.
std::string render_observation(const JsonValue& record);

}  // namespace tarnwick_core_indexer::content
