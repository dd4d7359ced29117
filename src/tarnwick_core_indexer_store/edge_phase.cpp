#include "tarnwick_core_indexer_store/edge_phase.h"

namespace tarnwick_core_indexer_store::scan {

std::expected<EdgePhaseResult, StoreError> scan_edge_phase(sqlite::Connection&, std::string_view, bool,
                                                           std::string_view) {
  return EdgePhaseResult{};
}

std::expected<void, StoreError> refresh_entity_search(sqlite::Connection&, std::string_view, bool) { return {}; }

std::expected<EdgeRebuildCounts, StoreError> extract_all_edge_files(sqlite::Connection&, std::string_view) {
  return EdgeRebuildCounts{};
}

std::expected<std::vector<std::string>, StoreError> rescan_edge_file(sqlite::Connection&, std::string_view,
                                                                     std::string_view, const std::string&,
                                                                     std::int64_t) {
  return std::vector<std::string>{};
}

}  // namespace tarnwick_core_indexer_store::scan
