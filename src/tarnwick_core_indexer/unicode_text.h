// Code-point views of UTF-8 text and the Unicode operations that entity names go through.
//
// Every case operation here uses the root locale: the results must not depend on the
// LANG of the process that happens to run the indexer.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_core_indexer::unicode_text {

// The code points of `text`; ill-formed UTF-8 sequences become U+FFFD.
std::u32string decode_utf8(std::string_view text);

// The code point that starts at byte `pos` of `text`, advancing `pos` past it. An
// ill-formed sequence yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c` (a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

// Number of code points of `text`.
std::size_t count_code_points(std::string_view text);

// Compatibility decomposition with canonical ordering of combining marks (NFKD).
std::string nfkd(std::string_view text);

// The full lower-case mapping of a whole text, with its context rules (a capital sigma
// at the end of a word becomes the final form).
std::string lower_case_text(std::string_view text);

// The full lower-case and upper-case mappings of one character taken alone, without
// any context rule; either may be longer than one character (U+0130 lowers to "i̇").
std::u32string lower_case_char(char32_t c);
std::u32string upper_case_char(char32_t c);

}  // namespace tarnwick_core_indexer::unicode_text
