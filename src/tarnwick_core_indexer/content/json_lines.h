// The records of JSON-lines files, one line at a time, whether the file is held in memory or
// read as it is rendered: a file of any length costs the memory of one line and one record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// The longest line read as a record. A longer one is passed over with a warning and the rest
// of its file is read: the bound against runaway input is on one record, not on the file.
inline constexpr std::size_t kMaxJsonLineBytes = 16 * 1024 * 1024;

// The record one line holds: a "\r" before its end dropped, trimmed of Unicode white space.
// Nothing for a blank line, a line that does not parse, or a line holding anything but an
// object; those are skipped without a word.
std::optional<JsonValue> parse_json_line(std::string_view line);

// The one warning a line too long to read as a record gives: the rest of its file is read.
std::string long_line_warning(std::string_view path, std::size_t number);

}  // namespace tarnwick_core_indexer::content
