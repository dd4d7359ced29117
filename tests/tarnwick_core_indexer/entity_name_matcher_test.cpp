/*
 * Checks the tiered matching of a query against a list of entity candidates, and the two helpers
 * behind its fuzzy step. A query passes through numbered tiers from exact (1) to fuzzy (8), and
 * the first tier that settles on a candidate decides the result. The table test runs its cases
 * through the overload taking plain candidates and the one taking prepared MatchTables, which must
 * agree. The similarity and token-sort tests then pin the arithmetic on which tier 8 depends.
 */
#include "tarnwick_core_indexer/entity_name_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/unicode_text.h"

namespace tarnwick_core_indexer::entity_name_matcher {
namespace {

// The parameter order differs from the field order of EntityNameCandidate: id comes second here
// because many cases need an id but no aka, while the struct takes it last.
EntityNameCandidate named(std::string name, std::optional<std::string> id = std::nullopt,
                          std::vector<std::string> aka = {}, std::vector<std::string> emails = {}) {
  return EntityNameCandidate{std::move(name), std::move(aka), std::move(emails), std::move(id)};
}

// The two numbers in an expected EntityMatch are the index into candidates and the tier that
// matched, so {2, 8} means the third candidate by fuzzy matching.
struct MatchCase {
  std::string label;
  std::string query;
  std::vector<EntityNameCandidate> candidates;
  std::optional<EntityMatch> expected;
};

// Two exact matches resolve to the later candidate, but the first-name, token-subset and
// token-order tiers (5 to 7) need a single fit and otherwise fall through. "Robe Smith" fits both
// Roberto and Robertson in tier 7, and the best fuzzy score is then 20/23, about 87, so nothing
// matches at 90.
const std::vector<MatchCase>& match_cases() {
  // Fuzzy scores are twice the common subsequence over the summed lengths. "Jonathon Smith"
  // against "Jonathan Smith" shares 13 of 14 characters, so 26/28 is about 92.9 and passes; "Jon
  // Smyth" against "Jon Smith" gives 16/18, about 88.9, and fails. On equal scores the earliest
  // text wins, but a text shared by several candidates returns the last of them, hence {2, 8} in
  // the shared-text case.
  static const std::vector<MatchCase> cases = {
      {"empty query", "", {named("Alice")}, std::nullopt},
      {"no candidates", "Alice", {}, std::nullopt},
      {"empty name never matches, even by aka or id", "bob", {named("", "bob", {"bob"})}, std::nullopt},
      {"exact: the later of two", "Alice", {named("Alice", "a1"), named("Alice", "a2")}, EntityMatch{1, 1}},
      {"exact by aka", "Ally", {named("Alice", "a", {"Ally"})}, EntityMatch{0, 1}},
      {"exact by id", "alice_smith", {named("Someone", "alice_smith")}, EntityMatch{0, 1}},
      {"case-insensitive", "ALICE SMITH", {named("Alice Smith")}, EntityMatch{0, 2}},
      {"case-insensitive final sigma", "ΟΔΥΣΣΕΥΣ", {named("οδυσσευς")}, EntityMatch{0, 2}},
      {"e-mail ignoring case", "Alice@Example.com", {named("Al Z", "x", {}, {"alice@example.COM"})},
       EntityMatch{0, 3}},
      {"no at sign, no e-mail tier", "aliceexample.com", {named("Al Z", "x", {}, {"aliceexample.com"})},
       std::nullopt},
      {"id tier through the query's slug", "Alice Smith", {named("Someone Else", "alice_smith")}, EntityMatch{0, 4}},
      {"id tier through a candidate's name slug", "bob jones!", {named("Bob Jones")}, EntityMatch{0, 4}},
      {"first name: unique", "Alice", {named("Alice Smith"), named("Bob Jones")}, EntityMatch{0, 5}},
      {"first name: two Alices fall through", "Alice", {named("Alice Smith"), named("Alice Jones")}, std::nullopt},
      {"first name: too short", "Al", {named("Al Smith")}, std::nullopt},
      {"first name: second branch", "Alice Smith", {named("Alice")}, EntityMatch{0, 5}},
      {"first name: second branch needs a one-word name", "Alice Smith", {named("Alice Cooper")}, std::nullopt},
      {"token subset: same set", "Smith Alice", {named("Alice Smith")}, EntityMatch{0, 6}},
      {"token subset: query inside name", "Alice Smith", {named("Alice B Smith")}, EntityMatch{0, 6}},
      {"token subset: one-token query", "Smith", {named("Alice Smith")}, std::nullopt},
      {"token subset: two fits fall through to fuzzy", "Alice Smith",
       {named("Alice B Smith"), named("Alice C Smith")}, EntityMatch{0, 8}},
      {"token order: two fits fall through", "Robe Smith",
       {named("Roberto Smith"), named("Robertson Smith")}, std::nullopt},
      {"token order: four-character prefix", "Robe Smith", {named("Robert Smith")}, EntityMatch{0, 7}},
      {"token order: three-character prefix", "Rob Smith", {named("Robert Smith")}, std::nullopt},
      {"fuzzy: accepted", "Jonathon Smith", {named("Jonathan Smith")}, EntityMatch{0, 8}},
      {"fuzzy: token-sorted", "Smith Jonathon", {named("Jonathan Smith")}, EntityMatch{0, 8}},
      {"fuzzy: case-sensitive", "jonathon smith", {named("Jonathan Smith")}, std::nullopt},
      {"fuzzy: below threshold", "Jon Smyth", {named("Jon Smith")}, std::nullopt},
      {"fuzzy: earliest of equal scores", "Jonathon Smith",
       {named("Jonathan Smith", "a"), named("Jonathen Smith", "b")}, EntityMatch{0, 8}},
      {"fuzzy: shared text keeps first slot, returns later candidate", "Jonathon Smith",
       {named("Jonathan Smith", "a"), named("Zed", "b", {"Jonathen Smith"}), named("Q", "c", {"Jonathan Smith"})},
       EntityMatch{2, 8}},
      {"fuzzy: higher score wins", "Jonathon Smithe",
       {named("Jonathan Smith", "a"), named("Jonathan Smithe", "b")}, EntityMatch{1, 8}},
      {"fuzzy: query too short", "Jnn", {named("Jon")}, std::nullopt},
  };
  return cases;
}

TEST(FindMatchingEntity, Tiers) {
  for (const auto& c : match_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(find_matching_entity(c.query, c.candidates, 90.0), c.expected);
    // The case without candidates runs through the plain overload alone; the others must give the
    // same answer from the tables.
    if (!c.candidates.empty()) {
      EXPECT_EQ(find_matching_entity(c.query, MatchTables(c.candidates), 90.0), c.expected);
    }
  }
}

TEST(FindMatchingEntity, ThresholdIsInclusive) {
  // "abcdefghij" against "abcdefghik": LCS 9 of 20 characters → exactly 90.
  const std::vector<EntityNameCandidate> candidates = {named("abcdefghik")};
  EXPECT_EQ(find_matching_entity("abcdefghij", candidates, 90.0), (EntityMatch{0, 8}));
  // Half a point above the exact score of 90 is enough to reject the pair.
  EXPECT_EQ(find_matching_entity("abcdefghij", candidates, 90.5), std::nullopt);
}

TEST(IndelSimilarity, MatchesTheLongestCommonSubsequence) {
  using unicode_text::decode_utf8;
  // Compares decoded code points and returns twice the length of the common subsequence, the
  // numerator of the score. For "Zoë" and "Zoe" the shared "Zo" gives 4.
  const auto twice = [](std::string_view a, std::string_view b) {
    return indel_similarity(decode_utf8(a), decode_utf8(b)).twice_common;
  };
  EXPECT_EQ(twice("Jonathon Smith", "Jonathan Smith"), 26u);
  EXPECT_EQ(twice("Jon Smyth", "Jon Smith"), 16u);
  EXPECT_EQ(twice("", "abc"), 0u);
  EXPECT_EQ(twice("abc", "xyz"), 0u);
  EXPECT_EQ(twice("Zoë", "Zoe"), 4u);
  // Past one machine word of pattern.
  const std::string long_a(100, 'a');
  // Holds 110 letters "a" around one "b", so the 100 letters of long_a all fit in order and give
  // 200. Both argument orders are tried so that each string serves as the first and as the second
  // argument.
  const std::string long_b = std::string(50, 'a') + "b" + std::string(60, 'a');
  EXPECT_EQ(twice(long_a, long_b), 200u);
  EXPECT_EQ(twice(long_b, long_a), 200u);
}

TEST(TokenSortKey, SortsBytewiseAndKeepsCase) {
  // Upper-case letters sort before lower-case ones by byte, which puts "smith" last. Runs of white
  // space collapse to one space, and input of U+3000 alone gives an empty key.
  EXPECT_EQ(token_sort_key("  smith\tJonathan  Smith "), "Jonathan Smith smith");
  EXPECT_EQ(token_sort_key("\xE3\x80\x80"), "");
}

}  // namespace
}  // namespace tarnwick_core_indexer::entity_name_matcher
