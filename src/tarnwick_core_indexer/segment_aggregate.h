// A segment's aggregate: every talent markdown file of one segment joined into one document
// and cut by the markdown chunker, so that a full-text match can name the segment as a whole.
// Its rows live in `chunks` under the segment path ("day/stream/segment") with the agent
// "segment"; the store replaces them whenever a file of the segment changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_core_indexer::segment_aggregate {

// Separates two talent files in the joined document: a blank line, a thematic break, a blank line.
inline constexpr std::string_view kFileSeparator = "\n\n---\n\n";

struct SegmentAggregateRow {
  std::string path;  // the segment path
  std::string day;
  std::string facet;  // always empty
  std::string agent;  // always "segment"
  std::string time_bucket;
  std::string content;  // trimmed, never empty
  std::optional<std::string> stream;
  std::int64_t idx = 0;  // 0-based among the segment's rows, without gaps
};

struct SegmentAggregate {
  std::vector<SegmentAggregateRow> rows;
  std::vector<std::string> warnings;
  bool complete = true;  // false when a matched file could not be read
};

// The aggregate of `segment` as its talent files stand on disk. Never fails: every problem is
// a warning, and a file that cannot be read also clears `complete`.
SegmentAggregate build_segment_aggregate(std::string_view journal, std::string_view segment);

// Appends the regular files (links followed) under `dir` that match `pattern`, relative to
// `dir`, to `matches` as full paths; problems become warnings and never stop the expansion.
void glob_segment_files(std::string_view dir, std::string_view pattern, std::vector<std::string>& matches,
                        std::vector<std::string>& warnings);

}  // namespace tarnwick_core_indexer::segment_aggregate
