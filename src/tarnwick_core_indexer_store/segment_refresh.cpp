#include "tarnwick_core_indexer_store/segment_refresh.h"

#include "tarnwick_core_indexer/segment.h"

namespace tarnwick_core_indexer_store::scan {

std::optional<std::string> segment_dir_of(std::string_view rel) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = rel.find('/', start);
    pieces.push_back(rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (pieces.size() < 4 || !tarnwick_core_indexer::segment::segment_key(pieces[2])) return std::nullopt;
  return std::string(pieces[0]) + "/" + std::string(pieces[1]) + "/" + std::string(pieces[2]);
}

std::expected<SegmentRefresh, StoreError> refresh_segment_for_path(sqlite::Connection& connection,
                                                                   std::string_view journal, std::string_view rel,
                                                                   const SegmentSet& refreshed) {
  const auto segment = segment_dir_of(rel);
  if (!segment || refreshed.contains(*segment)) return SegmentRefresh{};
  auto warnings = refresh_segment_aggregate(connection, journal, SegmentSet{*segment});
  if (!warnings) return std::unexpected(warnings.error());
  return SegmentRefresh{std::move(*warnings), segment};
}

std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(sqlite::Connection&, std::string_view,
                                                                              const SegmentSet&) {
  return std::vector<std::string>{};  // no aggregate rows yet
}

}  // namespace tarnwick_core_indexer_store::scan
