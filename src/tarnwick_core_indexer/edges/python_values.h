// JSON values turned into text, integers and column values exactly as the product's
// Python journal services turn them; values whose Python result cannot be reproduced
// are refused rather than guessed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tarnwick_core_indexer/edges/edge_error.h"
#include "tarnwick_core_indexer/edges/edge_records.h"

namespace tarnwick_core_indexer::edges {

using Json = nlohmann::ordered_json;

// Python's whitespace: Unicode White_Space plus U+001C to U+001F.
bool is_python_white_space(char32_t c);
std::string_view python_strip(std::string_view text);

// How an error text names a JSON value's type. The extractors' messages use Python's type
// names, where a string is "str"; the payload check of a whole JSON file names the JSON kinds
// it expected and found, where a string is "string". Both texts are fixed outputs, so the
// one difference stays; every other kind is spelled alike.
enum class TypeNames { Python, Json };

// "null", "bool", "int", "float", "str" (or "string"), "array" or "object".
const char* json_type_name(const Json& value, TypeNames names = TypeNames::Python);

// Python truthiness: null, false, zero, and empty strings, arrays and objects are false.
// An absent member (nullptr) is false.
bool is_truthy(const Json* value);

// str(value) for strings, booleans and integers.
[[nodiscard]] std::expected<std::string, EdgeError> python_str(const Json& value, std::string_view field);

// str(value or "").strip(); `value` may be nullptr (absent).
[[nodiscard]] std::expected<std::string, EdgeError> python_text_or_empty(const Json* value, std::string_view field);

// int(value) of a JSON number: integers as they are, floats truncated toward zero; nothing
// when the result leaves the int64 range (or for a value that is no number).
std::optional<std::int64_t> json_number_to_int64(const Json& value);

// int(value) with the fallbacks of the extractors: unusable values count as 0.
[[nodiscard]] std::expected<std::int64_t, EdgeError> python_int_or_zero(const Json* value, std::string_view field);

struct NotAnInteger {
  bool operator==(const NotAnInteger&) const = default;
};
struct IntegerOutOfRange {
  bool operator==(const IntegerOutOfRange&) const = default;
};
// An optional sign and ASCII digits, after python_strip.
std::variant<std::int64_t, NotAnInteger, IntegerOutOfRange> parse_int_text(std::string_view text);

// A column value; `value` may be nullptr (absent).
[[nodiscard]] std::expected<EdgeValue, EdgeError> edge_value_from_json(const Json* value, std::string_view field);

// "team_meeting" → "Team Meeting": underscores to spaces, then title case.
std::string humanize_label(std::string_view text);

}  // namespace tarnwick_core_indexer::edges
