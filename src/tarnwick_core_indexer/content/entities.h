// Facet entity lists (`facets/<facet>/entities/*.jsonl`): one text per entity, its heading,
// description, tags, other names and every further member as a labelled line.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// "entity:detected" for a file named by its day (a stem of ASCII digits only), else
// "entity:attached".
std::string entity_agent(std::string_view path);

std::string render_entity_record(const JsonValue& record);

}  // namespace tarnwick_core_indexer::content
