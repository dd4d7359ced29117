// Unicode case mapping through ICU, in the root locale: the results must not depend on the
// LANG of the process that happens to run, whether it is the indexer or a `tarn` command.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_text {

// The full lower-case mapping of a whole UTF-8 text, with its context rules (a capital sigma
// at the end of a word becomes the final form). Ill-formed UTF-8 reads as U+FFFD.
std::string lower_case_text(std::string_view text);

// The full lower-case and upper-case mappings of one character taken alone, without any
// context rule; either may be longer than one character (U+0130 lowers to "i̇").
std::u32string lower_case_char(char32_t c);
std::u32string upper_case_char(char32_t c);

// The first character upper-cased and every following one lower-cased, each on its own.
// Bytes that are not UTF-8 are kept as they are.
std::string capitalize_word(std::string_view word);

}  // namespace tarnwick_core_text
