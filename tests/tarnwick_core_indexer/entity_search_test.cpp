// Entity search documents, the day of their timestamps and the title-cased fallback names.
#include "tarnwick_core_indexer/entity_search.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/row_bound.h"

namespace tarnwick_core_indexer::entity_search {
namespace {

using edges::Json;

// Each test runs in its own process; the machine zone is read once, after this.
class MachineZone : public ::testing::Test {
 protected:
  // The day of a timestamp depends on the local zone. The value 1705276800000 used below is
  // exactly midnight UTC on 15 January 2024, so a zone west of UTC would give the 14th.
  void SetUp() override { ::setenv("TZ", "UTC", 1); }
};

// Numbers and numeric strings in milliseconds are accepted, including surrounding spaces, a plus
// sign and a fraction. Zero, negative values, other JSON types and exponent strings give an empty
// day. The last accepted instant is 253402300799999, the final millisecond of the year 9999; one
// more gives nothing.
TEST_F(MachineZone, TsToDay) {
  const struct {
    const char* json;
    const char* day;
  } kCases[] = {
      {"1705276800000", "20240115"},      {"\" 1705276800000 \"", "20240115"}, {"1705276800000.5", "20240115"},
      {"\"+1705276800000\"", "20240115"}, {"0", ""},                          {"-5", ""},
      {"\"1.7e12\"", ""},                 {"true", ""},                       {"null", ""},
      {"\"\"", ""},                       {"[1]", ""},                        {"18446744073709551615", ""},
      {"253402300799999", "99991231"},    {"253402300800000", ""},            {"185480451503999999", ""},
      {"185480451504000000", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    const Json value = Json::parse(c.json);
    EXPECT_EQ(ts_to_day(&value), c.day);
  }
  // A null pointer is valid input and gives an empty day, like a JSON null.
  EXPECT_EQ(ts_to_day(nullptr), "");
}

// A letter is upper-cased when it follows a non-letter and lower-cased otherwise, so the digit in
// "ab2cd" and the apostrophe in "o'neil" both start a new run.
TEST(TitleCase, RunsOfLetters) {
  EXPECT_EQ(to_title_case("mary o'neil"), "Mary O'Neil");
  EXPECT_EQ(to_title_case("ab2cd"), "Ab2Cd");
  EXPECT_EQ(to_title_case("\xc3\x9f" "ab"), "SSab");  // ß upper-cases to two letters
  EXPECT_EQ(to_title_case("JOHN"), "John");
}

TEST_F(MachineZone, DocumentsPerFacetAttachment) {
  tarnwick_test::TempDir journal;
  // With no name in the record, the directory name becomes "John Smith" and the type "Unknown".
  // Its facet attachment is detached, so the entity gets one document with neither facet nor day.
  journal.write("entities/john_smith/entity.json", "{}");
  journal.write("entities/amy/entity.json",
                R"({"name": " Amy ", "type": "Person", "aka": ["", "x", 3], "updated_at": 1705276800000})");
  // Blocked is judged by truthiness, so even the string "no" hides the entity.
  journal.write("entities/blocked/entity.json", R"({"name": "B", "blocked": "no"})");
  journal.write("entities/broken/entity.json", "{not json");
  // The eight-digit last_seen gives this document its day. The dashed form in the home facet does
  // not, and that day comes from a millisecond timestamp instead. The facet is stored in lower
  // case.
  journal.write("facets/Work/entities/amy/entity.json",
                R"({"description": "Lead", "tags": ["a", "b"], "last_seen": "20240102", "updated_at": 1})");
  journal.write("facets/home/entities/amy/entity.json", R"({"last_seen": "2024-01-02", "attached_at": 1705276800000})");
  // Attached in a facet but absent from the journal's entities, so it gives no row, yet its file
  // is still counted.
  journal.write("facets/home/entities/orphan/entity.json", "{}");
  journal.write("facets/home/entities/john_smith/entity.json", R"({"detached": 1})");
  const std::string newest = journal.write("entities/broken/entity.json", "[");
  // Set after the last write, which would otherwise renew the time. The newest file is one that
  // cannot be parsed, so the newest time covers files that yield no document.
  const timespec times[2] = {{1800000000, 0}, {1800000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, newest.c_str(), times, 0), 0);

  const auto built = build_entity_search(journal.path());
  ASSERT_TRUE(built.has_value()) << built.error();
  // Four journal records and four facet records, including the blocked, broken, orphan and
  // detached ones.
  EXPECT_EQ(built->entity_files, 8u);
  EXPECT_EQ(built->newest_mtime, 1800000000);
  // Amy's rows come in the order Work, home, matching the byte order of the directory names as
  // written, and idx counts up within the entity. The empty alias is kept and the number 3
  // dropped, hence "Also known as: , x".
  const std::vector<EntitySearchRow> expected = {
      {.content = " Amy  (Person)\nAlso known as: , x\nLead\nTags: a, b", .path = "entity_search:amy",
       .day = "20240102", .facet = "work", .idx = 0},
      {.content = " Amy  (Person)\nAlso known as: , x", .path = "entity_search:amy", .day = "20240115",
       .facet = "home", .idx = 1},
      {.content = "John Smith (Unknown)", .path = "entity_search:john_smith"},
  };
  EXPECT_EQ(built->rows, expected);
}

// An entity's documents repeat its name once per facet: one entity file of a few megabytes
// attached to many facets stops at the bytes of one file's rows, the documents before the
// bound unchanged and in order, with one warning naming the entity's file.
TEST(EntitySearch, DocumentsStopAtTheBytesOneFileMayStore) {
  tarnwick_test::TempDir journal;
  const std::string name(4 * 1024 * 1024 - 100, 'n');
  journal.write("entities/big/entity.json", fmt::format(R"({{"name": "{}"}})", name));
  // Two-digit facet numbers keep the rows equally long and make name order equal numeric order;
  // the division below and the facet checks rely on both.
  for (int facet = 10; facet < 30; ++facet) journal.write(fmt::format("facets/f{}/entities/big/entity.json", facet), "{}");
  const auto built = build_entity_search(journal.path());
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_FALSE(built->rows.empty());
  const EntitySearchRow& first = built->rows.front();
  EXPECT_EQ(first.content, name + " (Unknown)");
  const std::uint64_t row_bytes = first.content.size() + first.path.size() + first.facet.size() + first.agent.size();
  // Integer division, because a row that would cross the bound is left out whole. The content is
  // the 4194204-byte name plus 10 bytes for " (Unknown)", and path, facet and agent count towards
  // the bound too.
  const std::uint64_t kept = row_bound::kMinFileBytes / row_bytes;
  // Makes sure the bound really cuts: with room for all 20 rows the test would prove nothing.
  ASSERT_LT(kept, 20u);
  ASSERT_EQ(built->rows.size(), kept);
  for (std::size_t i = 0; i < kept; ++i) {
    EXPECT_EQ(built->rows[i].facet, fmt::format("f{}", 10 + i));
    EXPECT_EQ(built->rows[i].idx, static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(built->warnings, std::vector<std::string>{fmt::format(
                                 "chunks of entities/big/entity.json stop at {} rows, their text at the bound of {} "
                                 "bytes: the rest were left out",
                                 kept, row_bound::kMinFileBytes)});
}

TEST(EntitySearch, MissingDirectoriesGiveNothing) {
  tarnwick_test::TempDir journal;
  // A file in place of the facets directory and an absent entities directory both count as empty
  // here, whereas EdgeResolver reports a file in place of a facet's entities directory as an
  // error.
  journal.write("facets", "not a directory");
  const auto built = build_entity_search(journal.path());
  ASSERT_TRUE(built.has_value());
  EXPECT_TRUE(built->rows.empty());
  EXPECT_EQ(built->entity_files, 0u);
  EXPECT_EQ(built->newest_mtime, 0);
}

}  // namespace
}  // namespace tarnwick_core_indexer::entity_search
