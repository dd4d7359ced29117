// The one JSON parser for text from outside the process: replies, event streams, files other
// programs wrote, JSON the user typed.
//
// Objects keep their members in the order they arrived; integers that fit 64 bits stay
// integers, every other number is a double. Nesting deeper than kMaxJsonDepth levels is
// refused: parsing copes with any depth, but the writers, copies and comparisons of a parsed
// value recurse once per level, and a value nested a hundred thousand deep would overflow the
// stack in any of them. Every value this parser gives is safe to print, copy and compare.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_support::json_reader {

using JsonValue = nlohmann::ordered_json;

// Arrays and objects may nest this many levels; a scalar inside the innermost one is fine.
inline constexpr int kMaxJsonDepth = 128;

// The text of a refusal for nesting past `max_depth` levels.
std::string too_deep_text(int max_depth = kMaxJsonDepth);

// The text of a refusal for a NUL byte.
std::string nul_byte_text();

// Exactly one JSON value; white space may surround it, nothing else may follow (a leading UTF-8
// byte-order mark is skipped). A NUL byte anywhere is refused: valid JSON never holds one, and
// the JSON library would take it for the end of the text and ignore whatever came after it.
// The error is the parser's message, nul_byte_text() or too_deep_text().
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_value(std::string_view text);

// The same with a tighter nesting limit (at most kMaxJsonDepth), for a value that must still be
// readable once others have wrapped it in a few levels of their own.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_value(std::string_view text, int max_depth);

}  // namespace tarnwick_core_support::json_reader
