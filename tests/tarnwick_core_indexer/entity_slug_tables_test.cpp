/*
 * Checks the two lookup tables used for slugs: ASCII text for a code point, and the code point for
 * a named HTML reference.
 */
#include "tarnwick_core_indexer/entity_slug_tables.h"

#include <gtest/gtest.h>

namespace tarnwick_core_indexer::entity_slug_tables {
namespace {

TEST(Transliterate, Examples) {
  // NUL needs an explicit length, since a string_view made from the bare literal would be empty.
  // The trailing space in "Bei " separates syllables; combining marks and code points above U+FFFF
  // give empty text.
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'A', "A"},       {U'~', "~"},       {0x0000, std::string_view("\0", 1)},
      {0x00E9, "e"},     {0x00DF, "ss"},    {0x00C6, "AE"},   {0x0142, "l"},     {0x00F8, "o"},
      {0x0131, "i"},     {0x00A0, " "},     {0x2013, "-"},    {0x2044, "/"},     {0x2019, "'"},
      {0x5317, "Bei "},  {0x0301, ""},      {0x0308, ""},     {0xFFFD, ""},      {0xFFFE, ""},
      {0xFFFF, ""},      {0x10000, ""},     {0x1F600, ""},    {0x10FFFF, ""},
  };
  for (const auto& [c, text] : cases) EXPECT_EQ(transliterate(c), text) << std::hex << static_cast<unsigned>(c);
}

// Lookup is case-sensitive, so eacute and Eacute differ and AMP is unknown. Unknown and empty
// names give nullopt.
TEST(NamedReference, Html401NamesOnly) {
  EXPECT_EQ(named_reference("amp"), U'&');
  EXPECT_EQ(named_reference("nbsp"), char32_t{0xA0});
  EXPECT_EQ(named_reference("eacute"), char32_t{0xE9});
  EXPECT_EQ(named_reference("Eacute"), char32_t{0xC9});
  EXPECT_EQ(named_reference("diams"), char32_t{0x2666});
  EXPECT_EQ(named_reference("apos"), std::nullopt);
  EXPECT_EQ(named_reference("AMP"), std::nullopt);
  EXPECT_EQ(named_reference(""), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_indexer::entity_slug_tables
