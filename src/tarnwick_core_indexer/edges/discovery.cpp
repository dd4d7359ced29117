#include "tarnwick_core_indexer/edges/discovery.h"

#include <vector>

#include "tarnwick_core_indexer/edges/registry.h"

namespace tarnwick_core_indexer::edges {

std::expected<discovery::FileMap, discovery::DiscoveryError> discover_edge_files(std::string_view journal,
                                                                                 const discovery::DayFilter& walk_day) {
  std::vector<std::string_view> root_patterns;
  std::vector<std::string_view> day_patterns;
  for (const EdgeSourcePattern& row : edge_source_table()) {
    (row.day_scoped ? day_patterns : root_patterns).push_back(row.pattern);
  }
  discovery::FileMap map;
  if (auto found = discovery::glob_relative_files(journal, journal, root_patterns, map); !found) {
    return std::unexpected(found.error());
  }
  const std::string days = discovery::day_root(journal);
  if (auto found = discovery::glob_relative_files(days, days, day_patterns, map, walk_day); !found) {
    return std::unexpected(found.error());
  }
  map.finish();
  return map;
}

}  // namespace tarnwick_core_indexer::edges
