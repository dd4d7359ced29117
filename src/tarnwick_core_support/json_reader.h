// The one JSON parser for text from outside the process: replies, event streams, files other
// programs wrote, JSON the user typed.
//
// Objects keep their members in the order they arrived (a repeated name keeps its first place
// and takes its last value); integers that fit 64 bits stay
// integers, every other number is a double. Nesting deeper than kMaxJsonDepth levels is
// refused: parsing copes with any depth, but the writers, copies and comparisons of a parsed
// value recurse once per level, and a value nested a hundred thousand deep would overflow the
// stack in any of them. Every value this parser gives is safe to print, copy and compare.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_support::json_reader {

using JsonValue = nlohmann::ordered_json;

// Arrays and objects may nest this many levels; a scalar inside the innermost one is fine.
inline constexpr int kMaxJsonDepth = 128;

// A text may hold this many values (each element and member counts, and the whole value): the
// most that is held, copied and freed again well inside a gigabyte of address space, whatever
// their shape (the library frees a container's elements through a list of them all).
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 23;

// The text of a refusal for nesting past `max_depth` levels.
std::string too_deep_text(int max_depth = kMaxJsonDepth);

// The text of a refusal for a NUL byte.
std::string nul_byte_text();

// The text of a refusal for more than kMaxJsonValues values.
std::string too_many_values_text();

// The text of a refusal for a value that does not fit in the memory left.
std::string out_of_memory_text();

// The text of a refusal for a nesting limit below zero.
std::string negative_depth_text(int max_depth);

// Exactly one JSON value; white space may surround it, nothing else may follow (a leading UTF-8
// byte-order mark is skipped). A NUL byte anywhere is refused: valid JSON never holds one, and
// the JSON library would take it for the end of the text and ignore whatever came after it.
// The error is nul_byte_text() for a NUL, else the parser's message for text that is not JSON,
// else too_deep_text() or too_many_values_text(), whichever limit the text passes first, or
// out_of_memory_text(): the order holds whatever the text's size and whatever follows its first
// fault. Running out of memory is that refusal, never an exception or the end of the process:
// what was built is freed without allocating.
// Time and memory grow linearly with the text, whatever names and values it holds: each container
// is allocated once at its final size, and a repeated member name is found through an index whose
// hash is keyed at random once per process, so names cannot be chosen in advance to collide.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_value(std::string_view text);

// The same with a tighter nesting limit (at most kMaxJsonDepth), for a value that must still be
// readable once others have wrapped it in a few levels of their own. A limit below zero is
// refused with negative_depth_text(), before the text is read.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_value(std::string_view text, int max_depth);

// What parse_json_value(text, max_depth) refuses `text` for, in the same words, or nothing for a
// text it reads; found without building the value and without holding more of the text than one
// scalar (a string's or number's own bytes), so it costs little memory whatever the text's shape.
// What a refusal says once the value did not fit in memory.
[[nodiscard]] std::optional<std::string> check_json_value(std::string_view text, int max_depth = kMaxJsonDepth);

// Frees `value` without allocating, leaving null: for a value dropped where memory may have run
// out. The library's own destructor first gathers a container's elements into one new list, an
// allocation as large as the container, and ends the process when that fails.
void release_json_value(JsonValue& value) noexcept;

}  // namespace tarnwick_core_support::json_reader
