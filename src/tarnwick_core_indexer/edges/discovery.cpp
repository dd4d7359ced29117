/*
 * Gathers the edge sources' file patterns into one table, split into day-scoped and root patterns,
 * and runs the general file discovery with it.
 */
#include "tarnwick_core_indexer/edges/discovery.h"

#include "tarnwick_core_indexer/edges/registry.h"

namespace tarnwick_core_indexer::edges {

discovery::PatternTable edge_source_patterns() {
  discovery::PatternTable table;
  for (const EdgeSourcePattern& row : edge_source_table()) (row.day_scoped ? table.day : table.root).push_back(row.pattern);
  return table;
}

std::expected<discovery::FileMap, discovery::DiscoveryError> discover_edge_files(std::string_view journal,
                                                                                 const discovery::DayFilter& walk_day) {
  const discovery::PatternTable table = edge_source_patterns();
  auto found = discovery::discover_files(journal, std::span<const discovery::PatternTable>(&table, 1), walk_day);
  if (!found) return std::unexpected(found.error());
  // Only one table was passed in, so the first map is the one wanted; it is moved out rather than
  // copied.
  return std::move(found->front());
}

}  // namespace tarnwick_core_indexer::edges
