// Facet activities (`facets/<facet>/activities/*.jsonl`): one text per activity record, a
// title line and a short list of what is known about it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// Start time and duration of a segment key read exactly (HHMMSS_duration, nothing else).
struct SegmentSpan {
  std::uint32_t start_seconds = 0;  // since midnight
  std::uint32_t duration_seconds = 0;
  bool operator==(const SegmentSpan&) const = default;
};

// Six digits of a valid time of day, "_", and a duration that fits 32 bits; nothing otherwise.
std::optional<SegmentSpan> parse_segment_span(std::string_view key);

// One text per record, in record order; every record gives one, at least its title line.
std::vector<std::string> render_activity_records(std::span<const JsonValue> records);

}  // namespace tarnwick_core_indexer::content
