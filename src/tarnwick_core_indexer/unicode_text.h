// Code-point views of UTF-8 text and the Unicode operations that entity names go through.
//
// Case mapping lives in tarnwick_core_text/case_mapping.h, shared with the `tarn` commands.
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

}  // namespace tarnwick_core_indexer::unicode_text
