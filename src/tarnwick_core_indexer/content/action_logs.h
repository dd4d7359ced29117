// Action logs (`config/actions/*.jsonl`, `facets/<facet>/logs/*.jsonl`): one text per logged
// action, who did it, from where, when, and with which parameters.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// One text per record that names an action, in record order.
std::vector<std::string> render_action_log_records(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
