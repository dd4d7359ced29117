/*
 * Checks how an entity name becomes a lower-case ASCII slug with words joined by underscores. A
 * table covers references, transliteration and punctuation, and the remaining tests cover names
 * whose slug exceeds 200 characters, where the text is cut and a digest added to keep different
 * names apart.
 */
#include "tarnwick_core_indexer/entity_slug.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick_core_indexer::entity_slug {
namespace {

struct SlugCase {
  std::string name;
  std::string slug;
};

// Some literals are split because a hex escape would swallow a following letter such as B or e. A
// numeric reference to a surrogate or beyond U+10FFFF stays undecoded, and so does a valid one in
// the same name: "Z&#55296;&#65;" gives z_55296_65. A comma between digits vanishes, but in "a,1"
// it separates words.
const SlugCase kSlugs[] = {
    {"", ""},
    {"   \t ", ""},
    {"\xE3\x80\x80\xE3\x80\x80", ""},  // U+3000 only
    {"!!!", ""},
    {"---", ""},
    {"O'Brien", "o_brien"},
    {"O''Brien", "o_brien"},
    {"O\xE2\x80\x99" "Brien", "obrien"},  // U+2019
    {"Jean-Luc Picard", "jean_luc_picard"},
    {"--Hello__World--", "hello_world"},
    {"AT&amp;T", "at_t"},
    {"R\xC3\xA9my", "remy"},
    {"R&eacute;my", "re_my"},
    {"&#65;&#x42;c", "abc"},
    {"&#x41;", "a"},
    {"&#X41;", "x41"},
    {"&&amp;", ""},
    {"Tom &apos; Jerry", "tom_apos_jerry"},  // apos is no HTML 4.01 name
    {"Z&#55296;&#65;", "z_55296_65"},
    {"Z&#1114112;&#65;", "z_1114112_65"},
    {"Z&#99999999999;&#65;", "z_99999999999_65"},
    {"&#x110000;&#x41;", "x110000_x41"},
    {"&#;&#65", "65"},
    {"1,000,000 Days", "1000000_days"},
    {"a,1", "a_1"},
    {"1,", "1"},
    {",1", "1"},
    {"Stra\xC3\x9F" "e", "strasse"},
    {"\xE5\x8C\x97\xE4\xBA\xAC", "bei_jing"},  // 北京
    {"\xC2\xBD", "1_2"},                        // ½
    {"\xC3\x86sir", "aesir"},
    {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz"},  // Łódź
    {"Bj\xC3\xB8rn", "bjorn"},
    {"\xC4\xB1\x73\x69k", "isik"},                          // ıṡik with dotless i
    {"Caf\xC3\xA9 \xE2\x80\x93 Bar", "cafe_bar"},           // en dash
    {"\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3\xCE\xA3\xCE\x95\xCE\xA5\xCE\xA3", "odusseus"},  // ΟΔΥΣΣΕΥΣ
    {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "moskva"},                      // Москва
    {"\xEF\xBF\xBD" "x", "x"},                                                          // U+FFFD vanishes
    {"\xF0\x9F\x98\x80 smile", "smile"},                                                // above U+FFFE
    {"  padded  ", "padded"},
};

TEST(EntitySlug, Examples) {
  for (const auto& c : kSlugs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entity_slug(c.name), c.slug);
  }
}

TEST(EntitySlug, ExactlyTwoHundredCharactersStayWhole) {
  const std::string name(200, 'a');
  EXPECT_EQ(entity_slug(name), name);
}

TEST(EntitySlug, LongerNamesAreCutAndGetADigestOfTheNameAsPassedIn) {
  // One character over the limit. The slug becomes 191 characters, an underscore and 8 digest
  // digits, which makes 200 again.
  const std::string name(201, 'a');
  const std::string slug = entity_slug(name);
  ASSERT_EQ(slug.size(), 200u);
  EXPECT_EQ(slug.substr(0, 192), std::string(191, 'a') + "_");
  // md5 of 201 "a" characters
  EXPECT_EQ(slug.substr(192), "15936442");

  // Lower-casing gives the same 191 characters, so just the digest, taken from the name before
  // lower-casing, tells the two apart.
  const std::string upper(201, 'A');
  const std::string upper_slug = entity_slug(upper);
  ASSERT_EQ(upper_slug.size(), 200u);
  EXPECT_EQ(upper_slug.substr(0, 192), slug.substr(0, 192));
  EXPECT_NE(upper_slug, slug);
}

TEST(EntitySlug, CutAfterAnUnderscoreKeepsTheDoubleUnderscore) {
  // The space becomes the 191st character of the slug, an underscore. The cut keeps it and the
  // joining underscore follows, so two stand before the digest.
  const std::string name = std::string(190, 'a') + " b" + std::string(20, 'c');
  const std::string slug = entity_slug(name);
  ASSERT_EQ(slug.size(), 200u);
  EXPECT_EQ(slug.substr(0, 192), std::string(190, 'a') + "__");
}

// The leading space is trimmed from the slug text but still enters the digest, so names differing
// by white space alone get different slugs once they are long enough to be cut.
TEST(EntitySlug, DigestCoversTheUntrimmedName) {
  const std::string name(250, 'x');
  EXPECT_NE(entity_slug(name), entity_slug(" " + name));
  EXPECT_EQ(entity_slug(name).substr(0, 191), entity_slug(" " + name).substr(0, 191));
}

}  // namespace
}  // namespace tarnwick_core_indexer::entity_slug
