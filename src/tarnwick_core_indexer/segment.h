// Day keys, segment keys and what a path's segment says about the time of day.
//
// A day key is eight ASCII digits (%Y%m%d, no calendar check). A segment key is six digits of
// the start time (HHMMSS), an underscore and the duration in seconds; segments are the third
// component of day/stream/segment paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick_core_indexer::segment {

struct SegmentTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  bool operator==(const SegmentTime&) const = default;
};

bool is_date_key(std::string_view text);

// The first segment key in `text` that stands between word boundaries, as a view into it.
std::optional<std::string_view> segment_key(std::string_view text);

// The start time of the segment that a path (or a lone segment directory name) lies in.
std::optional<SegmentTime> segment_parse(std::string_view path);

// "morning", "afternoon", "evening", "night", or empty when the path has no segment.
std::string_view time_bucket(std::string_view path);

// Whether `rel` lies in a day directory that sorts before `today`.
bool is_historical_day(std::string_view rel, std::string_view today);

}  // namespace tarnwick_core_indexer::segment
