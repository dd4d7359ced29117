// The JSON text forms commands print. Neither form ends with a newline; the caller adds it.
//   pretty:   the JSON library's pretty printer, two-space indent, ": " after keys.
//   one line: ", " between elements and members, ": " after keys.
// Either may sort object keys by their UTF-8 bytes (at every depth) and may escape every
// non-ASCII character as \uXXXX (UTF-16 surrogate pairs beyond U+FFFF).
#pragma once

#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client {

std::string json_pretty(const JsonValue& value, bool sort_keys, bool ascii);
std::string json_pretty_utf8(const JsonValue& value);
std::string json_compact_ascii(const JsonValue& value);
std::string sorted_json_compact_ascii(const JsonValue& value);
// The one-line form with members in their order and non-ASCII characters as they are.
std::string write_spaced_json(const JsonValue& value);

// A deep copy whose objects, at every depth, have their members in byte order of the keys.
JsonValue sort_keys_deep(const JsonValue& value);

// `text` (valid UTF-8) with every character at or above U+0080 written as \uXXXX.
std::string escape_non_ascii(std::string_view text);

// `text` as one JSON string literal, quotes included, the way every form above writes strings:
// backslash escapes for the quote, the backslash and the controls (\b \t \n \f \r, \u00XX for the
// rest below U+0020), "/" and DEL as they are. Bytes that are not UTF-8 become U+FFFD first, so
// a stray byte never takes the characters after it with it.
std::string json_string(std::string_view text);
// The same literal in pure ASCII: every character at or above U+0080 written as \uXXXX.
std::string ascii_json_string(std::string_view text);

}  // namespace tarnwick_core_tarn_client
