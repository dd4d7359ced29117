/*
 * Builds a segment's aggregate from the journal and swaps it in for the segment's stored rows.
 * Building touches no database, so a caller can do it before taking the write lock; storing goes
 * through the caller's ChunkWriter and neither begins nor commits a transaction. The caller adds
 * the returned segment to its set after the commit, and later builds for that segment then yield
 * nothing.
 */
#include "tarnwick_core_indexer_store/segment_refresh.h"

#include <algorithm>

#include "tarnwick_core_indexer/stream.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

// Insertion starts after the leading rows that keep_stored_prefix reports as kept: with 5 rows and
// 3 kept, only rows[3] and rows[4] are inserted.
[[nodiscard]] std::expected<void, StoreError> replace_rows(chunk_rows::ChunkWriter& writer, std::string_view segment,
                                                           const indexer::segment_aggregate::SegmentAggregate& aggregate) {
  std::vector<chunk_rows::ChunkRow> rows;
  rows.reserve(aggregate.rows.size());
  for (const auto& row : aggregate.rows) rows.push_back(chunk_rows::chunk_row_of(row));
  auto kept = writer.keep_stored_prefix(segment, rows);
  if (!kept) return std::unexpected(kept.error());
  for (std::size_t i = *kept; i < rows.size(); ++i) {
    if (auto done = writer.insert(rows[i]); !done) return std::unexpected(from_sqlite(done.error()));
  }
  return {};
}

}  // namespace

std::optional<std::string> segment_dir_of(std::string_view rel) {
  // Something must follow the segment directory, even an empty piece after a trailing '/':
  // the directory itself is no file of its segment. Backslashes count as '/'.
  const auto separators = std::ranges::count_if(rel, [](char c) { return c == '/' || c == '\\'; });
  // "day/stream/segment/file" has three separators and passes, as does "day/stream/segment/";
  // "day/stream/segment" has two and yields nothing.
  if (separators < 3) return std::nullopt;
  return tarnwick_core_indexer::stream::segment_prefix(rel);
}

std::optional<BuiltAggregate> build_segment_for_path(std::string_view journal, std::string_view rel,
                                                     const SegmentSet& refreshed) {
  auto segment = segment_dir_of(rel);
  // Checked before building, so a segment already refreshed costs no further read of its files.
  if (!segment || refreshed.contains(*segment)) return std::nullopt;
  auto aggregate = indexer::segment_aggregate::build_segment_aggregate(journal, *segment);
  return BuiltAggregate{std::move(*segment), std::move(aggregate)};
}

std::expected<SegmentRefresh, StoreError> store_segment_aggregate(chunk_rows::ChunkWriter& writer,
                                                                  BuiltAggregate&& built) {
  // This must come before replace_rows: a partial aggregate would otherwise replace complete rows.
  if (!built.aggregate.complete) {
    return std::unexpected(SegmentAggregateIncomplete{built.segment, std::move(built.aggregate.warnings)});
  }
  if (auto done = replace_rows(writer, built.segment, built.aggregate); !done) return std::unexpected(done.error());
  return SegmentRefresh{std::move(built.aggregate.warnings), std::move(built.segment)};
}

std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(chunk_rows::ChunkWriter& writer,
                                                                              std::string_view journal,
                                                                              const SegmentSet& segments) {
  std::vector<std::string> warnings;
  // A failure part way leaves the rows of earlier segments written in the open transaction, so the
  // caller must roll back to undo them.
  for (const std::string& segment : segments) {
    BuiltAggregate built{segment, indexer::segment_aggregate::build_segment_aggregate(journal, segment)};
    auto stored = store_segment_aggregate(writer, std::move(built));
    if (!stored) return std::unexpected(stored.error());
    warnings.insert(warnings.end(), std::make_move_iterator(stored->warnings.begin()),
                    std::make_move_iterator(stored->warnings.end()));
  }
  return warnings;
}

}  // namespace tarnwick_core_indexer_store::scan
