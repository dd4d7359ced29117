// The compact JSON text the indexer writes into chunks, and its one number format.
//
// Compact: no whitespace, keys in document order, strings escaped minimally ('"', '\\',
// \b \f \n \r \t, other controls as \u00xx in lower case; '/' and non-ASCII unchanged).
// Doubles are written in the shortest form that reads back to the same value, always with a
// fraction or an exponent (1.0, 0.1, 1e+16, 1.5e-07).
#pragma once

#include <optional>
#include <string>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// Nothing when the value cannot be written (a string that is not UTF-8).
std::optional<std::string> write_compact_json(const JsonValue& value);

// A double as it appears in compact JSON text.
std::string format_json_double(double value);

}  // namespace tarnwick_core_indexer::content
