// Talent JSON lines (`*/talents/*.jsonl`): each record becomes one chunk of compact JSON.
#pragma once

#include <span>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// One chunk per record that can be written; the agent is the file name without its last
// extension, lower-cased.
ProducedChunks render_talent_records(std::span<const JsonValue> records, std::string_view path);

}  // namespace tarnwick_core_indexer::content
