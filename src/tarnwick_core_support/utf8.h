// UTF-8 checks and the lossy decoding used wherever raw bytes are shown to a person.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_support::utf8 {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF).
bool is_valid(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD, as the Unicode
// standard recommends; valid input comes back unchanged.
std::string to_lossy(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 `text` (every byte that does not continue a
// sequence starts one), the unit in which the journal's text limits are counted.
std::size_t count_scalar_values(std::string_view text);

// The longest prefix of valid UTF-8 `text` holding at most `count` scalar values, counted as
// `count_scalar_values` counts them; a sequence is never cut in half.
std::string_view first_scalar_values(std::string_view text, std::size_t count);

}  // namespace tarnwick_core_support::utf8
