// Facet events (`facets/<facet>/events/*.jsonl`): one text per event with a title, occurred or
// planned.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// One text per record that has a title, in record order.
std::vector<std::string> render_event_records(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
