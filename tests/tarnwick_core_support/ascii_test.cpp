/*
 * Checks that character classes, case changes and comparisons act on ASCII alone, whatever the
 * locale, and leave other characters and UTF-8 bytes as they are.
 */
#include "tarnwick_core_support/ascii.h"

#include <gtest/gtest.h>

namespace tarnwick_core_support::ascii {
namespace {

TEST(Ascii, ClassesCoverOnlyTheAsciiRanges) {
  // '/' and ':' are the direct neighbours of '0' and '9', so a range off by one fails here.
  EXPECT_TRUE(is_digit('0') && is_digit('9') && !is_digit('/') && !is_digit(':'));
  EXPECT_FALSE(is_digit(U'\u0663'));  // ARABIC-INDIC DIGIT THREE
  EXPECT_TRUE(is_hex_digit('f') && is_hex_digit('F') && !is_hex_digit('g') && !is_hex_digit('G'));
  EXPECT_TRUE(is_letter('a') && is_letter('Z') && !is_letter('@') && !is_letter('['));
  EXPECT_FALSE(is_letter(U'\u00e9'));
  EXPECT_FALSE(is_alnum('\xC3'));  // a byte above 0x7F, negative as a signed char
  EXPECT_EQ(hex_digit_value('7'), 7);
  EXPECT_EQ(hex_digit_value('b'), 11);
  EXPECT_EQ(hex_digit_value('B'), 11);
  EXPECT_EQ(hex_digit_value('x'), std::nullopt);
}

TEST(Ascii, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(to_lower(std::string_view("HeLLo-\xC3\x89\xC4\xB0 Z")), "hello-\xC3\x89\xC4\xB0 z");
  EXPECT_EQ(to_upper(std::string_view("HeLLo-\xC3\xA9 z")), "HELLO-\xC3\xA9 Z");
  EXPECT_EQ(to_lower(U'\u0130'), U'\u0130');  // never the dotted capital I of a Turkish locale
  EXPECT_EQ(to_lower(U'K'), U'k');
}

TEST(Ascii, IequalsFoldsAsciiCaseOnly) {
  EXPECT_TRUE(iequals("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(iequals("chunked", "chunke"));
  // These two differ only in bit 0x20, just as 'A' and 'a' do, so folding by that bit without a
  // letter check would make them equal.
  EXPECT_FALSE(iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(all_digits("20250301"));
  // An empty string has no digit to offer and is refused, so a caller need not test for it
  // separately.
  EXPECT_FALSE(all_digits(""));
  EXPECT_FALSE(all_digits("2025a"));
  EXPECT_FALSE(all_digits("\xD9\xA3"));  // ARABIC-INDIC DIGIT THREE
}

}  // namespace
}  // namespace tarnwick_core_support::ascii
