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

}  // namespace tarnwick_core_support::utf8
