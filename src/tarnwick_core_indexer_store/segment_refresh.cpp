#include "tarnwick_core_indexer_store/segment_refresh.h"

#include <algorithm>

#include "tarnwick_core_indexer/segment_aggregate.h"
#include "tarnwick_core_indexer/stream.h"

namespace tarnwick_core_indexer_store::scan {
namespace {

namespace indexer = tarnwick_core_indexer;

std::expected<void, StoreError> replace_rows(sqlite::Connection& connection, std::string_view segment,
                                             const indexer::segment_aggregate::SegmentAggregate& aggregate,
                                             SegmentRowCensus* census) {
  bool may_hold_rows = true;
  if (census != nullptr) {
    auto known = census->may_hold_rows(connection, segment);
    if (!known) return std::unexpected(known.error());
    may_hold_rows = *known;
  }
  if (may_hold_rows) {
    auto remove = connection.cached("DELETE FROM chunks WHERE path = ?");
    if (!remove) return std::unexpected(from_sqlite(remove.error()));
    if (auto done = (*remove)->bind_text(1, segment).run(); !done) return std::unexpected(from_sqlite(done.error()));
  }
  if (census != nullptr && !aggregate.rows.empty()) census->wrote(segment);
  for (const auto& row : aggregate.rows) {
    auto insert = connection.cached(
        "INSERT INTO chunks(content, path, day, facet, agent, stream, idx, time_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert) return std::unexpected(from_sqlite(insert.error()));
    sqlite::Statement& statement = **insert;
    statement.bind_text(1, row.content).bind_text(2, row.path).bind_text(3, row.day).bind_text(4, row.facet);
    statement.bind_text(5, row.agent);
    if (row.stream) {
      statement.bind_text(6, *row.stream);
    } else {
      statement.bind_null(6);
    }
    statement.bind_int(7, row.idx).bind_text(8, row.time_bucket);
    if (auto done = statement.run(); !done) return std::unexpected(from_sqlite(done.error()));
  }
  return {};
}

}  // namespace

namespace {

// Changes whenever another connection has committed to the database since it was last asked.
std::expected<std::int64_t, StoreError> data_version(sqlite::Connection& connection) {
  auto query = connection.cached("PRAGMA data_version");
  if (!query) return std::unexpected(from_sqlite(query.error()));
  auto row = (*query)->step();
  if (!row) return std::unexpected(from_sqlite(row.error()));
  const std::int64_t version = *row ? (*query)->column_int(0) : 0;
  (*query)->reset();
  return version;
}

}  // namespace

std::expected<void, StoreError> SegmentRowCensus::read(sqlite::Connection& connection) {
  paths_.reset();
  auto version = data_version(connection);
  if (!version) return std::unexpected(version.error());
  SegmentSet paths;
  auto any = connection.cached("SELECT 1 FROM chunks LIMIT 1");
  if (!any) return std::unexpected(from_sqlite(any.error()));
  auto row = (*any)->step();
  (*any)->reset();
  if (!row) return std::unexpected(from_sqlite(row.error()));
  if (*row) {
    // A row under a segment path has a path of exactly three components; the aggregates' rows
    // are among these whatever their agent.
    auto query =
        connection.cached("SELECT DISTINCT path FROM chunks WHERE path LIKE '%/%/%' AND path NOT LIKE '%/%/%/%'");
    if (!query) return std::unexpected(from_sqlite(query.error()));
    while (true) {
      auto next = (*query)->step();
      if (!next) return std::unexpected(from_sqlite(next.error()));
      if (!*next) break;
      paths.emplace((*query)->column_text(0));
    }
    (*query)->reset();
  }
  paths_ = std::move(paths);
  data_version_ = *version;
  return {};
}

std::expected<bool, StoreError> SegmentRowCensus::may_hold_rows(sqlite::Connection& connection,
                                                                std::string_view segment) {
  bool current = paths_.has_value();
  if (current) {
    auto version = data_version(connection);
    if (!version) return std::unexpected(version.error());
    current = *version == data_version_;
  }
  if (!current) {
    if (auto done = read(connection); !done) return std::unexpected(done.error());
  }
  return paths_->contains(segment);
}

void SegmentRowCensus::wrote(std::string_view segment) {
  if (paths_) paths_->emplace(segment);
}

std::optional<std::string> segment_dir_of(std::string_view rel) {
  // Something must follow the segment directory, even an empty piece after a trailing '/':
  // the directory itself is no file of its segment. Backslashes count as '/'.
  const auto separators = std::ranges::count_if(rel, [](char c) { return c == '/' || c == '\\'; });
  if (separators < 3) return std::nullopt;
  return tarnwick_core_indexer::stream::segment_prefix(rel);
}

std::optional<BuiltAggregate> build_segment_for_path(std::string_view journal, std::string_view rel,
                                                     const SegmentSet& refreshed) {
  auto segment = segment_dir_of(rel);
  if (!segment || refreshed.contains(*segment)) return std::nullopt;
  auto aggregate = indexer::segment_aggregate::build_segment_aggregate(journal, *segment);
  return BuiltAggregate{std::move(*segment), std::move(aggregate)};
}

std::expected<SegmentRefresh, StoreError> store_segment_aggregate(sqlite::Connection& connection, BuiltAggregate&& built,
                                                                  SegmentRowCensus* census) {
  if (!built.aggregate.complete) {
    return std::unexpected(SegmentAggregateIncomplete{built.segment, std::move(built.aggregate.warnings)});
  }
  if (auto done = replace_rows(connection, built.segment, built.aggregate, census); !done) {
    return std::unexpected(done.error());
  }
  return SegmentRefresh{std::move(built.aggregate.warnings), std::move(built.segment)};
}

std::expected<SegmentRefresh, StoreError> refresh_segment_for_path(sqlite::Connection& connection,
                                                                   std::string_view journal, std::string_view rel,
                                                                   const SegmentSet& refreshed,
                                                                   SegmentRowCensus* census) {
  auto built = build_segment_for_path(journal, rel, refreshed);
  if (!built) return SegmentRefresh{};
  return store_segment_aggregate(connection, std::move(*built), census);
}

std::expected<std::vector<std::string>, StoreError> refresh_segment_aggregate(sqlite::Connection& connection,
                                                                              std::string_view journal,
                                                                              const SegmentSet& segments,
                                                                              SegmentRowCensus* census) {
  std::vector<std::string> warnings;
  for (const std::string& segment : segments) {
    BuiltAggregate built{segment, indexer::segment_aggregate::build_segment_aggregate(journal, segment)};
    auto stored = store_segment_aggregate(connection, std::move(built), census);
    if (!stored) return std::unexpected(stored.error());
    warnings.insert(warnings.end(), std::make_move_iterator(stored->warnings.begin()),
                    std::make_move_iterator(stored->warnings.end()));
  }
  return warnings;
}

}  // namespace tarnwick_core_indexer_store::scan
