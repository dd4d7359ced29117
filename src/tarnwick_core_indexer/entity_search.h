// Entity search documents: one short text per entity and facet it is attached to, stored as
// rows of the full-text table so entities can be found like any journal text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/edges/python_values.h"

namespace tarnwick_core_indexer::entity_search {

struct EntitySearchRow {
  std::string content;
  std::string path;   // "entity_search:" + entity id
  std::string day;    // %Y%m%d or empty
  std::string facet;  // lower-cased facet name, empty for an entity without facets
  std::string agent = "entity";
  std::string stream;
  std::int64_t idx = 0;  // position of the facet among the entity's attachments
  std::string time_bucket;
  bool operator==(const EntitySearchRow&) const = default;
};

struct EntitySearch {
  std::vector<EntitySearchRow> rows;
  std::int64_t newest_mtime = 0;    // newest entity-file modification time seen, 0 for none
  std::uint64_t entity_files = 0;   // entity files seen, parsable or not
  std::vector<std::string> warnings;  // an entity whose documents stopped at their bound
};

// Reads entities/*/entity.json and facets/*/entities/*/entity.json; the I/O error's text
// when a directory, entry type or file time cannot be read.
[[nodiscard]] std::expected<EntitySearch, std::string> build_entity_search(std::string_view journal);

// The same walk without reading any file: `newest_mtime` and `entity_files` as
// `build_entity_search` would give them, no rows. Enough to tell whether a rebuild is due.
[[nodiscard]] std::expected<EntitySearch, std::string> entity_file_census(std::string_view journal);

// The local day (%Y%m%d, machine time zone) of a millisecond timestamp given as an integer,
// a float or a decimal string; empty for anything else, for 0 or less, and past year 9999.
std::string ts_to_day(const edges::Json* value);

// Each run of letters starts upper-case and continues lower-case: mary_o'neil → Mary_O'Neil.
std::string to_title_case(std::string_view text);

}  // namespace tarnwick_core_indexer::entity_search
