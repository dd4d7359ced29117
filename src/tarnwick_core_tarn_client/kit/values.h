// Turning reply values into text. A reply member that may be missing is passed as a pointer
// (nullptr when absent); `member` looks one up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::kit {

// The member `key` of `object`, or nullptr when `object` is not an object or lacks it.
const JsonValue* member(const JsonValue& object, std::string_view key);
const JsonValue* member(const JsonValue* object, std::string_view key);

// Compact JSON without any spaces; invalid UTF-8 inside strings is replaced, never fatal.
std::string compact_json(const JsonValue& value);

// Absent or null → "None"; booleans "True"/"False"; a string bare; anything else compact JSON.
std::string value_text(const JsonValue* value);
// The same with booleans written "true"/"false" (the speakers commands).
std::string value_text_json_bools(const JsonValue* value);

// "{name} ({id})"; the id text alone when the name is absent, empty or equal to it.
std::string labelled_id(const JsonValue* id, const JsonValue* name);

// A JSON integer (never a float or a string) that fits a signed 64-bit value.
std::optional<std::int64_t> json_int64(const JsonValue* value);

// A JSON integer that fits, or a string of an optional sign and decimal digits without
// overflow; nothing for anything else.
std::optional<std::int64_t> integer_value(const JsonValue* value);

// False for absent, null, false, any number equal to 0 (0.0 too), and empty strings, arrays
// and objects.
bool truthy(const JsonValue* value);
// As `truthy`, except that every floating-point number is truthy (0.0 included).
bool truthy_floats_true(const JsonValue* value);
// The value_text of object[key] when it exists and is truthy (floats always are), else "".
std::string truthy_text(const JsonValue& object, std::string_view key);

// The string elements of an array, in order; everything else is skipped.
std::vector<std::string> string_values(const JsonValue& array);
// The member names of an object, in its order.
std::vector<std::string> object_keys(const JsonValue& object);
std::vector<std::string_view> object_key_refs(const JsonValue& object);

// The number of Unicode scalar values in valid UTF-8 text (an ill-formed byte counts as one).
std::size_t char_count(std::string_view text);

// One run of "-" per column width.
std::vector<std::string> rule_strings(std::span<const std::size_t> widths);

// Header line, rule line, then one line per row; every cell (the last included) padded to its
// column's width in characters, cells joined with two spaces, trailing spaces kept.
std::vector<std::string> text_table(std::span<const std::string> headers,
                                    std::span<const std::vector<std::string>> rows);

}  // namespace tarnwick_core_tarn_client::kit
