// Facet entity lists (`facets/<facet>/entities/*.jsonl`): one text per entity, its heading,
// description, tags, other names and every further member as a labelled line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/produce.h"

namespace tarnwick_core_indexer::content {

// "entity:detected" for a file named by its day (a stem of ASCII digits only), else
// "entity:attached".
std::string entity_agent(std::string_view path);

std::string render_entity_record(const JsonValue& record);

// One chunk per record, in record order; the agent is `entity_agent` of the path.
ProducedChunks render_entity_records(std::string_view path, std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
