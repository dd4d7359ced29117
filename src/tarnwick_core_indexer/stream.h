// The stream a segment belongs to, read from the segment's `stream.json` marker.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_indexer::stream {

// The stream name; nothing when `rel` is not inside a segment, the marker is missing or has
// no string `stream`; an error text when the marker exists but cannot be read or parsed.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> extract_stream(std::string_view journal, std::string_view rel);

// The first three pieces of `rel` ("day/stream/segment") when the third holds a segment key.
std::optional<std::string> segment_prefix(std::string_view rel);

}  // namespace tarnwick_core_indexer::stream
