// The text helpers of `tarn chat`: reading event members as text, folding white space and
// cutting long texts to a number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::chat {

// A string as it stands; true "True", false "False"; null or absent (nullptr) the empty text;
// a number, array or object its compact JSON text.
std::string event_text(const JsonValue* value);

// The words of `text` between runs of Unicode white space, joined with one space.
std::string collapse_whitespace(std::string_view text);

// `text` itself when it has at most `limit` characters (Unicode scalar values), else its first
// `limit` - 1 characters and "…". `limit` is at least 1.
std::string truncate_chars(std::string_view text, std::size_t limit);

// `text` without Unicode white space at either end.
std::string trimmed(std::string_view text);

}  // namespace tarnwick_core_tarn_client::handlers::chat
