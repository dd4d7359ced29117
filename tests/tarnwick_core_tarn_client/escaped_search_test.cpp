/*
 * Checks a search that finds a needle in a text even when characters of it are written as URL,
 * JSON or HTML escapes. A table pairs needle and text with the expected byte range, a second test
 * starts the search from a given place, and the last one runs megabyte-sized texts against a time
 * limit. A search object is built once from its needle and can then be asked again and again.
 * Passing the end of one match as the next starting place walks through the matches without
 * overlap.
 */
#include "tarnwick_core_tarn_client/kit/escaped_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/hang_limit.h"

namespace {

using tarnwick_core_tarn_client::kit::EscapedMatch;
using tarnwick_core_tarn_client::kit::EscapedSearch;

struct SearchCase {
  std::string needle;
  std::string text;
  // Start and end are byte offsets into the text as written, with the end exclusive: "a%2fb"
  // matches from 0 to 5 although it spells three characters. No value means no match.
  std::optional<EscapedMatch> found;
};

const SearchCase kSearches[] = {
    {"a/b", "x a/b y", EscapedMatch{2, 5}},
    {"a/b", "a%2fb", EscapedMatch{0, 5}},
    {"a/b", "a%2Fb", EscapedMatch{0, 5}},
    {"a/b", "a\\/b", EscapedMatch{0, 4}},
    {"a/b", "a\\u002Fb", EscapedMatch{0, 8}},
    {"a/b", "a&#47;b", EscapedMatch{0, 7}},
    {"a/b", "a&#00047;b", EscapedMatch{0, 10}},
    {"a/b", "a&#x2f;b", EscapedMatch{0, 8}},
    {"a/b", "a&#X002F;b", EscapedMatch{0, 10}},
    {"a/b", "%61%2F%62", EscapedMatch{0, 9}},
    {"a b", "a+b", EscapedMatch{0, 3}},
    {"a&b", "a&amp;b", EscapedMatch{0, 7}},
    {"a\"b", "a&quot;b a\\\"b", EscapedMatch{0, 8}},
    {"\xc3\xa9", "\\u00E9", EscapedMatch{0, 6}},
    {"\xc3\xa9", "%C3%a9", EscapedMatch{0, 6}},
    {"\xc3\xa9", "&#233;", EscapedMatch{0, 6}},
    {"\xf0\x9f\x94\x91", "\\uD83D\\udd11", EscapedMatch{0, 12}},
    {"\xf0\x9f\x94\x91", "&#x1F511;", EscapedMatch{0, 9}},
    {"a%25", "a%25", EscapedMatch{0, 4}},     // as it is
    {"a%b", "a%25b", EscapedMatch{0, 5}},     // "%" encoded
    {"ab", "xxa", std::nullopt},
    {"a/b", "a%252fb", std::nullopt},         // encoded twice
    {"a/b", "a&amp;#47;b", std::nullopt},
    {"a/b", "a&#;b", std::nullopt},
    {"a/b", "a\\U002fb", std::nullopt},       // JSON's escape is a small u
    {"a/b", "a%2b", std::nullopt},
};

TEST(EscapedSearch, FindsEachCharacterInAnySingleLevelSpelling) {
  for (const auto& c : kSearches) {
    SCOPED_TRACE(c.needle + " in " + c.text);
    EXPECT_EQ(EscapedSearch(c.needle).find(c.text), c.found);
  }
}

TEST(EscapedSearch, TheFirstAppearanceAtOrAfterAPlace) {
  // This text holds the needle at 0-2, 3-7 and 8-10. Starting at 1 misses the first, and starting
  // at 4, inside the second, gives the third.
  const EscapedSearch search("ab");
  EXPECT_EQ(search.find("ab a%62 ab", 1), (EscapedMatch{3, 7}));
  EXPECT_EQ(search.find("ab a%62 ab", 4), (EscapedMatch{8, 10}));
  // A starting place equal to the text's length is allowed and finds nothing.
  EXPECT_EQ(search.find("ab", 2), std::nullopt);
  // Two that overlap: the earlier one, whole.
  EXPECT_EQ(EscapedSearch("aa").find("xaaa"), (EscapedMatch{1, 3}));
}

// Texts that keep many partial appearances open at once, or one escape open over a megabyte: the
// search still passes over each byte a bounded number of times.
TEST(EscapedSearch, HostileTextsTakeTimeLinearInTheirSize) {
  // With 64 equal letters a match can begin at each letter of the text, so starting over after
  // each failure could cost up to 64 comparisons per letter.
  const std::string needle(64, 'a');
  const struct {
    std::string needle;
    std::string text;
  } cases[] = {
      {needle, std::string(1'000'000, 'a')},
      {needle + "b", std::string(1'000'000, 'a')},
      {"a/" + needle, "a&#" + std::string(1'000'000, '0')},
      {needle, [] {
         // Mixes five spellings of the same letter, of 1 to 6 bytes, so partial matches advance by
         // uneven steps.
         std::string text;
         while (text.size() < 1'000'000) text += "a%61&#97;&#x61;\\u0061";
         return text;
       }()},
  };
  for (const auto& c : cases) {
    const auto begun = std::chrono::steady_clock::now();
    std::size_t found = 0;
    const EscapedSearch search(c.needle);
    // Going on from the end of each match makes the first case yield 15625 matches (1,000,000 /
    // 64), so repeated calls are timed as well as one long scan.
    for (auto match = search.find(c.text); match; match = search.find(c.text, match->end)) ++found;
    EXPECT_LT(std::chrono::steady_clock::now() - begun, tarnwick_test::kHangLimit);
    // Only the bare 64-letter needle can be found: one of the other texts has no "b", and the
    // other never finishes its numeric reference.
    EXPECT_EQ(found > 0, c.needle == needle);
  }
}

}  // namespace
