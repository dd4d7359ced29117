/*
 * Covers the index that maps names of people to entity ids, from a single name up to a directory
 * tree. A name is split into variants, each variant is casefolded into a key, and keys claimed by
 * more than one entity are removed. What remains is held both by key and as a list ordered for
 * matching, with positions grouped by first character. Loading from disk feeds the same builder,
 * so its tests mainly show which directory entries are taken as entities.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/edges/speaker.h"

namespace tarnwick_core_indexer::edges::speaker {
namespace {

using Entities = std::vector<std::pair<std::string, Json>>;

// The expected lists are written in sorted key order, so by_key has to iterate that way.
std::vector<std::string> keys_of(const CandidateIndex& index) {
  std::vector<std::string> keys;
  for (const auto& [key, candidate] : index.by_key) keys.push_back(key + "=" + candidate.entity_id);
  return keys;
}

// Shows the matching order through the original spelling, as folded keys would hide which variant
// was kept.
std::vector<std::string> ordered_patterns(const CandidateIndex& index) {
  std::vector<std::string> out;
  for (const auto& c : index.ordered) out.push_back(c.pattern);
  return out;
}

TEST(CasefoldName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"STRASSE", "strasse"}, {"Stra\xC3\x9F" "e", "strasse"}, {"\xE1\xBA\x9E", "ss"},
      {"\xC5\xBF" "am", "sam"},  {"\xE2\x84\xAA", "k"},        {"\xC4\xB0", "i\xCC\x87"},
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},  // no final form: character by character
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(casefold_name(in), out) << in;
}

// The text outside the brackets comes first, with the gap closed to one space, followed by the
// comma-separated parts. Empty pieces are dropped, so "(A,,B)" gives A and B. Without a closing
// bracket the name is left whole.
TEST(NameVariants, Brackets) {
  EXPECT_EQ(name_variants("Robert Smith (Bob, R. Smith)"), (std::vector<std::string>{"Robert Smith", "Bob", "R. Smith"}));
  EXPECT_EQ(name_variants("Mary  (n\xC3\xA9" "e Poe) Lee"), (std::vector<std::string>{"Mary Lee", "n\xC3\xA9" "e Poe"}));
  EXPECT_EQ(name_variants("Ann (unclosed"), (std::vector<std::string>{"Ann (unclosed"}));
  EXPECT_EQ(name_variants("Ann ("), (std::vector<std::string>{"Ann ("}));
  EXPECT_EQ(name_variants("(A,,B)"), (std::vector<std::string>{"A", "B"}));
}

TEST(BuildCandidateIndex, AcceptedVariants) {
  // The j delimiter is needed because some names end in a bracket followed by a quote, which would
  // close a plain raw string early.
  const Entities entities = {
      {"e1", Json::parse(R"j({"name": "Robert Smith (Bob, R. Smith)"})j")},
      {"e2", Json::parse(R"j({"name": "Dr. Zo\u00eb Park", "aka": ["Al", "3M", "3M Co", 7]})j")},
      {"e3", Json::parse(R"j({"name": "Mary (MJ)"})j")},
      {"e4", Json::parse(R"j({"name": "Ann (unclosed"})j")},
      {"e5", Json::parse(R"j({"name": "Pat", "aka": ["PAT", "pat"]})j")},
  };
  const CandidateIndex index = build_candidate_index(entities);
  // The two-character variants Al, 3M and MJ give no key, while Bob with three does. The number in
  // the aka list is passed over without losing its neighbours. Pat, PAT and pat fold to one key of
  // the same entity, which is no conflict.
  EXPECT_EQ(keys_of(index), (std::vector<std::string>{"3m co=e2", "bob=e1", "mary=e3", "pat=e5", "r. smith=e1",
                                                      "robert smith=e1"}));
  EXPECT_EQ(index.by_key.at("pat").pattern, "Pat");  // the name's variant, found first
  // The candidate keeps the full name with its brackets, although the key came from one part of
  // it.
  EXPECT_EQ(index.by_key.at("bob").name, "Robert Smith (Bob, R. Smith)");
}

// a1 and b2 both claim "jo ann", so neither gets it. c3 claims it after that and must not receive
// it either, which means the builder has to remember a dropped key instead of just erasing it. The
// other names of b2 and c3 stay usable.
TEST(BuildCandidateIndex, SharedKeysAreDroppedForGood) {
  const Entities entities = {
      {"a1", Json::parse(R"j({"name": "Jo Ann"})j")},
      {"b2", Json::parse(R"j({"name": "Joan", "aka": ["jo ann"]})j")},
      {"c3", Json::parse(R"j({"name": "Other", "aka": ["Jo Ann"]})j")},
  };
  const CandidateIndex index = build_candidate_index(entities);
  EXPECT_EQ(keys_of(index), (std::vector<std::string>{"joan=b2", "other=c3"}));
}

TEST(BuildCandidateIndex, OrderAndFirstCharacters) {
  const Entities entities = {
      {"m1", Json::parse(R"j({"name": "Mary Ann"})j")},
      {"m2", Json::parse(R"j({"name": "Mary"})j")},
      {"m3", Json::parse(R"j({"name": "MARY"})j")},
      {"x1", Json::parse(R"j({"name": "Bea"})j")},
      {"x2", Json::parse(R"j({"name": "abe"})j")},
      {"x3", Json::parse(R"j({"name": "Abel"})j")},
  };
  const CandidateIndex index = build_candidate_index(entities);
  // Mary and MARY belong to different entities and cancel each other, while the longer Mary Ann is
  // a key of its own.
  EXPECT_EQ(ordered_patterns(index), (std::vector<std::string>{"Mary Ann", "Abel", "abe", "Bea"}));
  ASSERT_EQ(index.patterns.size(), 4u);
  EXPECT_EQ(index.patterns[0], U"Mary Ann");
  // The numbers are positions in patterns, which runs parallel to ordered: Abel is 1 and abe is 2.
  // Characters are folded before grouping, so Abel and abe share one entry and no entry exists for
  // a capital M.
  EXPECT_EQ(index.by_first_char.at(U'a'), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(index.by_first_char.at(U'b'), (std::vector<std::size_t>{3}));
  EXPECT_EQ(index.by_first_char.at(U'm'), (std::vector<std::size_t>{0}));
  EXPECT_FALSE(index.by_first_char.contains(U'M'));
}

// Blocked is judged by truthiness: the string "no" is not empty and therefore blocks, while false
// and 0 do not. An entity without a usable text name is left out entirely, even when its aka list
// holds a good one.
TEST(BuildCandidateIndex, BlockedAndNameless) {
  const Entities entities = {
      {"a", Json::parse(R"j({"name": "Alpha", "blocked": "no"})j")},
      {"b", Json::parse(R"j({"name": "Bravo", "blocked": false})j")},
      {"c", Json::parse(R"j({"name": "Charlie", "blocked": 0})j")},
      {"d", Json::parse(R"j({"name": " \u001f "})j")},
      {"e", Json::parse(R"j({"name": 5, "aka": ["Echo"]})j")},
      {"f", Json::parse(R"j({"aka": ["Foxtrot"]})j")},
  };
  EXPECT_EQ(keys_of(build_candidate_index(entities)), (std::vector<std::string>{"bravo=b", "charlie=c"}));
}

// Case decides last: ABE and abe have equal length and fold alike, so the raw bytes put capitals
// first. Zero is returned for identical text.
TEST(CandidateOrder, LongerFirstThenFoldedThenRaw) {
  EXPECT_TRUE(candidate_order("Mary Ann", "Mary") < 0);
  EXPECT_TRUE(candidate_order("abe", "Bea") < 0);
  EXPECT_TRUE(candidate_order("ABE", "abe") < 0);
  EXPECT_TRUE(candidate_order("abe", "abe") == 0);
}

// Bad JSON, a non-object, a missing entity.json and a directory of that name are each skipped
// without failing the load. Jo Ann is absent because a1 and b2 share that key, which also proves
// that a1 was read.
TEST(LoadJournalEntities, ReadsEntityDirectoriesInNameOrder) {
  tarnwick_test::TempDir journal;
  journal.write("entities/b2/entity.json", R"j({"name": "Joan", "aka": ["jo ann"]})j");
  journal.write("entities/a1/entity.json", R"j({"name": "Jo Ann"})j");
  journal.write("entities/c3/entity.json", "not json");
  journal.write("entities/d4/entity.json", "[]");
  journal.mkdir("entities/x");
  journal.mkdir("entities/y/entity.json");
  journal.write("entities/stray.json", "{}");
  journal.write("elsewhere/z9/entity.json", R"j({"name": "Zed Zulu"})j");
  // The link leads to a valid entity, so the absence of "zed zulu" below shows that linked
  // directories are not followed.
  std::filesystem::create_directory_symlink(journal / "elsewhere/z9", journal / "entities/z9");
  const auto index = load_journal_entities(journal.path());
  // The streamed message is evaluated only when the assertion fails, so error() is not touched on
  // success.
  ASSERT_TRUE(index.has_value()) << describe(index.error());
  EXPECT_EQ(keys_of(*index), (std::vector<std::string>{"joan=b2"}));
}

// A journal without an entities directory is a normal, empty one; an entities path of the wrong
// type is an error that names the path.
TEST(LoadJournalEntities, MissingAndMisplacedDirectories) {
  tarnwick_test::TempDir journal;
  const auto none = load_journal_entities(journal.path());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->by_key.empty());

  journal.write("entities", "a file");
  const auto file = load_journal_entities(journal.path());
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(describe(file.error()), (journal / "entities") + " is not a directory");
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges::speaker
