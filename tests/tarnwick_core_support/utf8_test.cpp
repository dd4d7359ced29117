/*
 * Checks UTF-8 repair and validation, cutting a text to a number of characters, and trimming white
 * space at its ends, all on byte strings spelled out with escapes.
 */
#include "tarnwick_core_support/utf8.h"

#include <gtest/gtest.h>

#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_support {
namespace {

struct LossyCase {
  std::string input;
  std::string expected;
  bool valid;
};

const std::string kFffd = "\xEF\xBF\xBD";

// The literal after \xFF is split because b is a hex digit and would be read as part of the
// escape.
const LossyCase kLossy[] = {
    {"", "", true},
    {"plain", "plain", true},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
    {"a\xFF" "b", "a" + kFffd + "b", false},
    // A truncated sequence is one maximal subpart: one replacement.
    {"a\xE2\x82", "a" + kFffd, false},
    {"\xF0\x9F\x98" "x", kFffd + "x", false},
    // Overlong forms, surrogates and values past U+10FFFF are replaced byte by byte.
    {"\xC0\xAF", kFffd + kFffd, false},
    {"\xED\xA0\x80", kFffd + kFffd + kFffd, false},
    {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, false},
    {"\x80", kFffd, false},
};

// Both functions run on the same row: in this table a text is valid exactly where the repair
// leaves it unchanged.
TEST(Utf8, LossyAndValidity) {
  for (const auto& c : kLossy) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(utf8::to_lossy(c.input), c.expected);
    EXPECT_EQ(utf8::is_valid(c.input), c.valid);
  }
}

// The limit counts characters, not bytes: 2 keeps four bytes of the accents but five of the text
// with the four-byte character. A limit past the end gives the whole text.
TEST(Utf8, FirstScalarValuesNeverCutsASequence) {
  const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three two-byte characters
  EXPECT_EQ(utf8::first_scalar_values(accents, 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(utf8::first_scalar_values(accents, 3), accents);
  EXPECT_EQ(utf8::first_scalar_values(accents, 60), accents);
  EXPECT_EQ(utf8::first_scalar_values("a\xF0\x9F\x98\x80" "b", 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8::first_scalar_values("abc", 0), "");
  EXPECT_EQ(utf8::first_scalar_values("", 5), "");
}

// Only the ends are trimmed, so the space inside "a b" stays.
TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space(" \t\n/j \r"), "/j");
  EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80/j\xC2\xA0"), "/j");  // U+3000, U+00A0
  EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8B/j"), "\xE2\x80\x8B/j");  // U+200B is not White_Space
  EXPECT_EQ(trim_unicode_white_space("   "), "");
  EXPECT_EQ(trim_unicode_white_space("a b"), "a b");
}

}  // namespace
}  // namespace tarnwick_core_support
