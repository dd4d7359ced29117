/*
 * Checks how a name found in an indexed file becomes an entity id, using small journals written to
 * a temporary directory. A test writes its entity.json files, builds an EdgeResolver on the
 * journal path and resolves names through an EdgeFileContext, whose facet selects the records that
 * count as candidates. The order of writes and lookups matters because the resolver reads on
 * demand: records written after a successful load are not seen, while a failed load is tried
 * again. Names without a match raise unresolved_names, which several tests use as a cross-check.
 */
#include "tarnwick_core_indexer/edges/candidates.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tarnwick_core_indexer::edges::candidates {
namespace {

// The path is built before the facet string is moved into the context; the other way round it
// would be built from a moved-from string.
EdgeFileContext in_facet(std::string facet) {
  EdgeFileContext context;
  context.rel = "facets/" + facet + "/x.json";
  context.facet = std::move(facet);
  return context;
}

// Keeps a failed load apart from a plain miss. Both return nullopt, but a failure is also recorded
// with ADD_FAILURE, so a test that expects nullopt still fails when the load went wrong.
std::optional<std::string> resolved(EdgeResolver& resolver, const EdgeFileContext& context, std::string_view name) {
  auto id = resolver.resolve(context, name);
  if (!id) {
    ADD_FAILURE() << describe(id.error());
    return std::nullopt;
  }
  return *id;
}

TEST(EdgeResolver, BlankNamesLoadNothing) {
  tarnwick_test::TempDir journal;
  // A plain file stands where the facet's entity directory belongs, so any attempt to load would
  // surface as an error through resolved().
  journal.write("facets/work/entities", "a file, which would fail any load");
  EdgeResolver resolver(journal.path());
  // The last name is U+3000, the ideographic space, so blank covers Unicode white space and not
  // just ASCII. The three names still count as unresolved.
  for (const char* name : {"", "   ", "\xE3\x80\x80"}) {
    EXPECT_EQ(resolved(resolver, in_facet("work"), name), std::nullopt);
  }
  EXPECT_EQ(resolver.unresolved_names, 3u);
}

TEST(EdgeResolver, JournalRecordsOutsideFacets) {
  tarnwick_test::TempDir journal;
  // The id member differs from the directory name on purpose: lookups below must return
  // alice_smith, the directory, and not "ignored".
  journal.write("entities/alice_smith/entity.json", R"({"name": "Alice Smith", "id": "ignored", "emails": ["a@x.org"]})");
  journal.write("entities/bob/entity.json", R"({"name": "Bob Stone", "blocked": true})");
  journal.write("entities/carol/entity.json", R"({"name": "Carol Jones", "aka": ["CJ Jones"]})");
  EdgeResolver resolver(journal.path());
  const EdgeFileContext outside;
  EXPECT_EQ(resolved(resolver, outside, "Alice Smith"), "alice_smith");
  EXPECT_EQ(resolved(resolver, outside, "A@X.org"), "alice_smith");
  EXPECT_EQ(resolved(resolver, outside, "cj jones"), "carol");
  // The blocked record is no candidate, so even its exact name misses; this is the single
  // unresolved name counted below.
  EXPECT_EQ(resolved(resolver, outside, "Bob Stone"), std::nullopt);
  EXPECT_EQ(resolver.unresolved_names, 1u);
}

TEST(EdgeResolver, SharedNameGoesToTheLastDirectory) {
  tarnwick_test::TempDir journal;
  // Written before a_sam so that creation order and name order disagree. The expected b_sam shows
  // that the name order of the directories decides, with the later one winning.
  journal.write("entities/b_sam/entity.json", R"({"name": "Sam Lee"})");
  journal.write("entities/a_sam/entity.json", R"({"name": "Sam Lee"})");
  EdgeResolver resolver(journal.path());
  EXPECT_EQ(resolved(resolver, EdgeFileContext{}, "Sam Lee"), "b_sam");
}

// When the journal has a record for the same directory, name and aka come from it and e-mails from
// the facet record. Without a journal record, as for eve, the facet record supplies them itself.
// The four misses are Facet Ann, Ben Baker, Cat Cole and Dan Dunn.
TEST(EdgeResolver, FacetRecordsTakeNamesFromTheJournal) {
  tarnwick_test::TempDir journal;
  journal.write("entities/ann/entity.json", R"({"name": "Ann Archer", "aka": ["Annie Archer"]})");
  // Blocking in the journal also removes ben from the facet, and the number 1 counts as true just
  // as a boolean does.
  journal.write("entities/ben/entity.json", R"({"name": "Ben Baker", "blocked": 1})");
  // The journal record has no name. The facet's "Cat Cole" does not fill the gap, so cat is no
  // candidate at all.
  journal.write("entities/cat/entity.json", R"({"aka": ["Cat"]})");
  journal.write("entities/dan/entity.json", R"({"name": "Dan Dunn"})");
  journal.write("facets/work/entities/ann/entity.json",
                R"({"name": "Facet Ann", "aka": ["Fa"], "emails": ["ann@work.org"]})");
  journal.write("facets/work/entities/ben/entity.json", R"({"name": "Ben Baker"})");
  journal.write("facets/work/entities/cat/entity.json", R"({"name": "Cat Cole"})");
  // Detached is judged by truthiness: the non-empty string here removes dan, while the empty array
  // for fay and the 0 for gus leave them attached.
  journal.write("facets/work/entities/dan/entity.json", R"({"name": "Dan Dunn", "detached": "yes"})");
  journal.write("facets/work/entities/eve/entity.json", R"({"name": "Eve Evans", "aka": ["Evie"], "emails": ["eve@x.org"]})");
  journal.write("facets/work/entities/fay/entity.json", R"({"name": "Fay Fox", "detached": []})");
  journal.write("facets/work/entities/gus/entity.json", R"({"name": "Gus Gray", "detached": 0})");
  EdgeResolver resolver(journal.path());
  const auto work = in_facet("work");
  EXPECT_EQ(resolved(resolver, work, "Ann Archer"), "ann");
  EXPECT_EQ(resolved(resolver, work, "Annie Archer"), "ann");
  EXPECT_EQ(resolved(resolver, work, "ann@work.org"), "ann");  // e-mails come from the facet record
  EXPECT_EQ(resolved(resolver, work, "Facet Ann"), std::nullopt);
  EXPECT_EQ(resolved(resolver, work, "Ben Baker"), std::nullopt);
  EXPECT_EQ(resolved(resolver, work, "Cat Cole"), std::nullopt);
  EXPECT_EQ(resolved(resolver, work, "Dan Dunn"), std::nullopt);
  EXPECT_EQ(resolved(resolver, work, "Evie"), "eve");
  EXPECT_EQ(resolved(resolver, work, "eve@x.org"), "eve");
  EXPECT_EQ(resolved(resolver, work, "Fay Fox"), "fay");
  EXPECT_EQ(resolved(resolver, work, "Gus Gray"), "gus");
  EXPECT_EQ(resolver.unresolved_names, 4u);
}

TEST(EdgeResolver, FacetWithoutEntitiesIsCachedEmpty) {
  tarnwick_test::TempDir journal;
  journal.write("entities/ann/entity.json", R"({"name": "Ann Archer"})");
  EdgeResolver resolver(journal.path());
  // Ann exists in the journal but is not attached to this facet, so a lookup from inside the facet
  // misses. The empty result is what the next lookup reuses.
  EXPECT_EQ(resolved(resolver, in_facet("home"), "Ann Archer"), std::nullopt);
  journal.write("facets/home/entities/ann/entity.json", R"({"name": "Ann Archer"})");
  EXPECT_EQ(resolved(resolver, in_facet("home"), "Ann Archer"), std::nullopt);  // not reloaded
  EXPECT_EQ(resolver.unresolved_names, 2u);
}

TEST(EdgeResolver, FailedLoadIsReportedAndRetried) {
  tarnwick_test::TempDir journal;
  journal.write("facets/work/entities", "not a directory");
  EdgeResolver resolver(journal.path());
  // Calls resolve directly because the resolved() helper would turn the expected error into a test
  // failure.
  const auto first = resolver.resolve(in_facet("work"), "Ann");
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(describe(first.error()),
            "candidate load failed for facet work: " + (journal / "facets/work/entities") + " is not a directory");
  // The file has to go before the next write can create a directory at the same path. The same
  // resolver then succeeds, which shows that the error was not cached.
  std::filesystem::remove(journal / "facets/work/entities");
  journal.write("facets/work/entities/ann/entity.json", R"({"name": "Ann"})");
  EXPECT_EQ(resolved(resolver, in_facet("work"), "Ann"), "ann");
}

// A linked entity directory is skipped, but a linked entity.json inside a real directory is read.
// That is why entities/yan is created as a directory and entities/zed as a link.
TEST(EdgeResolver, SymbolicLinks) {
  tarnwick_test::TempDir journal;
  journal.write("elsewhere/zed/entity.json", R"({"name": "Zed Zulu"})");
  journal.write("elsewhere/yan.json", R"({"name": "Yan Yu"})");
  journal.mkdir("entities/yan");
  std::filesystem::create_directory_symlink(journal / "elsewhere/zed", journal / "entities/zed");
  std::filesystem::create_symlink(journal / "elsewhere/yan.json", journal / "entities/yan/entity.json");
  EdgeResolver resolver(journal.path());
  EXPECT_EQ(resolved(resolver, EdgeFileContext{}, "Zed Zulu"), std::nullopt);
  EXPECT_EQ(resolved(resolver, EdgeFileContext{}, "Yan Yu"), "yan");
}

TEST(EdgeResolver, FacetNamesThatAreNotOneDirectoryHaveNoRecords) {
  tarnwick_test::TempDir journal;
  journal.write("facets/work/entities/ann/entity.json", R"({"name": "Ann Archer"})");
  EdgeResolver resolver(journal.path());
  // On disk this path would lead back to facets/work and find Ann's record. The facet name must be
  // a single directory name, so the lookup gives a miss and not an error.
  EXPECT_EQ(resolved(resolver, in_facet("work/entities/.."), "Ann Archer"), std::nullopt);
  EXPECT_EQ(resolved(resolver, in_facet(".."), "Ann Archer"), std::nullopt);
}

// The time zone is read at the first call and then kept, so the later switch to Asia/Tokyo has no
// effect. The mention index fails while entities is a file and is built again once that is
// replaced; its keys are lower-cased names.
TEST(EdgeResolver, MentionIndexAndTimeZoneSlots) {
  tarnwick_test::TempDir journal;
  journal.write("entities", "a file");
  journal.write("config/journal.json", R"({"identity": {"timezone": "Europe/Paris"}})");
  EdgeResolver resolver(journal.path());
  EXPECT_FALSE(resolver.journal_timezone.has_value());
  EXPECT_EQ(resolver.timezone().name(), "Europe/Paris");
  journal.write("config/journal.json", R"({"identity": {"timezone": "Asia/Tokyo"}})");
  EXPECT_EQ(resolver.timezone().name(), "Europe/Paris");

  EXPECT_FALSE(resolver.mention_index().has_value());
  std::filesystem::remove(journal / "entities");
  journal.write("entities/ann/entity.json", R"({"name": "Ann Archer"})");
  const auto index = resolver.mention_index();
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->get().by_key.contains("ann archer"));
}

// The name is kept untrimmed, an empty id counts as absent, and aka drops the number but keeps the
// empty string. A string in place of the e-mail array gives no e-mails, and an empty or non-string
// name gives no candidate.
TEST(CandidateFromObject, Members) {
  const auto c = candidate_from_object(Json::parse(R"({"name": " N ", "id": "", "aka": ["a", 1, ""], "emails": "x"})"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->name, " N ");
  EXPECT_EQ(c->id, std::nullopt);
  EXPECT_EQ(c->aka, (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(c->emails.empty());
  EXPECT_FALSE(candidate_from_object(Json::parse(R"({"name": ""})")));
  EXPECT_FALSE(candidate_from_object(Json::parse(R"({"name": ["x"]})")));
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges::candidates
