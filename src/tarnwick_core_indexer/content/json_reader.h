// The indexer's record readers, built on the system's one JSON parser.
//
// Objects keep their members in file order; integers that fit 64 bits stay integers, every
// other number is a double. Nesting deeper than kMaxJsonDepth levels is refused, so a hostile
// file cannot make the parser or the renderers recurse without bound.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_support/json_reader.h"

namespace tarnwick_core_indexer::content {

using JsonValue = tarnwick_core_support::json_reader::JsonValue;

using tarnwick_core_support::json_reader::kMaxJsonDepth;

// Exactly one JSON value; whitespace may surround it, nothing else may follow. The error is
// the parser's message.
using tarnwick_core_support::json_reader::parse_json_value;

// The whole content as one JSON object: a list of that one record, or empty.
std::vector<JsonValue> parse_json_document(std::string_view content);

}  // namespace tarnwick_core_indexer::content
