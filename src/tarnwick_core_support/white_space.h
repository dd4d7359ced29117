// Trimming by the Unicode White_Space property.
#pragma once

#include <string_view>

namespace tarnwick_core_support {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without leading and trailing White_Space; `text` must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

// `text` without leading (`_start`) or trailing (`_end`) White_Space only; `text` must be valid UTF-8.
std::string_view trim_unicode_white_space_start(std::string_view text);
std::string_view trim_unicode_white_space_end(std::string_view text);

// Whether the first or last code point of valid UTF-8 `text` is White_Space; false for empty text.
bool starts_with_unicode_white_space(std::string_view text);
bool ends_with_unicode_white_space(std::string_view text);

}  // namespace tarnwick_core_support
