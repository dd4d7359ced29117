/*
 * Checks how a segment's day, key and time zone become a start instant in epoch milliseconds, and
 * how a journal's zone is looked up and loaded. Instants are compared as exact numbers, so a zone
 * rule applied the wrong way shows up as a difference of half an hour or an hour. The zone lookup
 * accepts exact database names; the loader builds on the same kind of zone but answers with UTC
 * where the configuration gives no usable name.
 */
#include "tarnwick_core_indexer/edges/journal_time.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnwick_core_indexer::edges {
namespace {

// Reports an unknown name with ADD_FAILURE, because the ASSERT macros need a function returning
// void. UTC is then returned so that the optional is not dereferenced while empty; the test has
// already failed by that point.
JournalTimeZone zone(const char* name) {
  auto z = JournalTimeZone::named(name);
  if (!z) ADD_FAILURE() << "unknown zone " << name;
  return z ? *z : JournalTimeZone::utc();
}

struct SegmentCase {
  const char* zone;
  const char* day;
  const char* key;
  std::int64_t ms;
};

// The number after the underscore does not move the result. In New York on 10 March, 01:59:59
// gives 1710053999000 and 03:00:00 gives 1710054000000, one second later. The skipped 02:30 read
// with −05:00 is 07:30 UTC, or 1710055800000, which lies after 03:00 rather than between the two.
TEST(SegmentStartMs, AcrossShiftsOfTheClock) {
  const SegmentCase cases[] = {
      {"UTC", "20240115", "143000_300", 1705329000000},
      // New York: 02:30 skipped on 10 March 2024 → read with −05:00.
      {"America/New_York", "20240310", "023000_300", 1710055800000},
      {"America/New_York", "20240310", "015959_1", 1710053999000},
      {"America/New_York", "20240310", "030000_1", 1710054000000},
      // 01:30 happens twice on 3 November 2024 → the earlier instant, −04:00.
      {"America/New_York", "20241103", "013000_300", 1730611800000},
      {"America/New_York", "20241103", "020000_300", 1730617200000},
      // Berlin: 02:30 skipped on 31 March 2024 (read with +01:00), 02:30 twice on 27 October (+02:00).
      {"Europe/Berlin", "20240331", "023000_60", 1711848600000},
      {"Europe/Berlin", "20241027", "023000_60", 1729989000000},
      {"Europe/Berlin", "20240701", "120000_60", 1719828000000},
      // Link names resolve like their targets.
      {"US/Eastern", "20240310", "023000_300", 1710055800000},
      // Lord Howe shifts by half an hour: 02:15 is skipped on 6 October 2024 (+10:30 before).
      {"Australia/Lord_Howe", "20241006", "021500_1", 1728143100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.day + " " + c.key);
    EXPECT_EQ(segment_start_ms(c.day, c.key, zone(c.zone)), c.ms);
  }
}

// Shape and calendar are both checked: 20240230 has eight digits but names no date, and 146000 has
// six digits but a minute of 60.
TEST(SegmentStartMs, Errors) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"2024011", "143000_300"}, "Invalid segment day: \"2024011\""},
      {{"20240230", "143000_300"}, "Invalid segment day: \"20240230\""},
      {{"20240115", "253000_300"}, "Invalid segment key: \"253000_300\""},
      {{"2024011", "253000_300"}, "Invalid segment key: \"253000_300\""},  // key checked first
      {{"20240115", "143000_"}, "Invalid segment key: \"143000_\""},
      {{"20240115", "143000_30x"}, "Invalid segment key: \"143000_30x\""},
      {{"20240115", "146000_30"}, "Invalid segment key: \"146000_30\""},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(message);
    const auto ms = segment_start_ms(input.first, input.second, JournalTimeZone::utc());
    // error() may only be read when there is no value, so this has to be an ASSERT, which leaves
    // the test at once.
    ASSERT_FALSE(ms.has_value());
    EXPECT_EQ(describe(ms.error()), message);
  }
}

// Lookup is exact: case matters and a trailing space is not trimmed. Etc/GMT+5 is accepted while
// the bare GMT+5 is refused.
TEST(JournalTimeZone, DatabaseNamesOnly) {
  EXPECT_TRUE(JournalTimeZone::named("Europe/Paris"));
  EXPECT_TRUE(JournalTimeZone::named("US/Eastern"));
  EXPECT_TRUE(JournalTimeZone::named("EST5EDT"));
  EXPECT_TRUE(JournalTimeZone::named("Etc/GMT+5"));
  EXPECT_TRUE(JournalTimeZone::named("UTC"));
  for (const char* name : {"europe/paris", "GMT+5", "GMT+05:00", "IST", "PST", "SystemV/EST5", "Etc/Unknown",
                           "Mars/Olympus", "", "../../etc/passwd", "Europe/Paris "}) {
    EXPECT_FALSE(JournalTimeZone::named(name)) << name;
  }
}

struct ConfigCase {
  const char* content;  // nullptr: no file
  const char* zone;
};

// A wrong type at any level of the configuration gives UTC instead of an error.
TEST(LoadJournalTimezone, FallsBackToUtc) {
  const ConfigCase cases[] = {
      {nullptr, "UTC"},
      {"not json", "UTC"},
      {"[]", "UTC"},
      {"{}", "UTC"},
      {R"({"identity": "Europe/Paris"})", "UTC"},
      {R"({"identity": {"timezone": 5}})", "UTC"},
      {R"({"identity": {"timezone": " \u001f "}})", "UTC"},
      {R"({"identity": {"timezone": " Europe/Paris "}})", "Europe/Paris"},
      {R"({"identity": {"timezone": "europe/paris"}})", "UTC"},
      {R"({"identity": {"timezone": "US/Eastern"}})", "US/Eastern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    // A new directory for each case keeps the file of one case from being seen by the next, which
    // matters for the case without a file.
    tarnwick_test::TempDir journal;
    if (c.content) journal.write("config/journal.json", c.content);
    // The padded " Europe/Paris " succeeds although the lookup itself refuses a trailing space, so
    // the loader must trim first. US/Eastern keeps its own spelling and is not replaced by the
    // name of its target.
    EXPECT_EQ(load_journal_timezone(journal.path()).name(), c.zone);
  }
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
