/*
 * Checks what can be read from a journal path without opening the file: its place on disk, its
 * segment, its time of day, and the day, facet and name attached to it. Relative paths leave out
 * the chronicle folder, so resolving adds it for day paths and the way back removes it. The path
 * checks report an error or an empty optional, while the metadata reader leaves a part empty when
 * the path does not supply it.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_indexer/metadata.h"
#include "tarnwick_core_indexer/paths.h"
#include "tarnwick_core_indexer/segment.h"

namespace {

using namespace tarnwick_core_indexer;
using paths::JournalPathError;

// Eight digits in the first component make a day path. "2025010" has seven and is therefore placed
// directly under the journal. A trailing slash on the root is not doubled.
TEST(ResolveJournalPath, DayPathsLieUnderChronicle) {
  EXPECT_EQ(paths::resolve_journal_path("/j", "20250101/a.md"), "/j/chronicle/20250101/a.md");
  EXPECT_EQ(paths::resolve_journal_path("/j/", "facets/x/y.jsonl"), "/j/facets/x/y.jsonl");
  EXPECT_EQ(paths::resolve_journal_path("/j", "2025010/a.md"), "/j/2025010/a.md");
}

// Empty components are refused like dots, so both "a//b" and the trailing slash of "a/" fail.
TEST(ResolveJournalPath, RefusesBadPaths) {
  const std::pair<const char*, JournalPathError> cases[] = {
      {"", JournalPathError::Empty},
      {"/abs", JournalPathError::Absolute},
      {"a\\..\\b", JournalPathError::Backslash},
      {"a/./b", JournalPathError::BadComponent},
      {"a/../b", JournalPathError::BadComponent},
      {"a//b", JournalPathError::BadComponent},
      {"a/", JournalPathError::BadComponent},
      {"..", JournalPathError::BadComponent},
  };
  for (const auto& [rel, error] : cases) {
    SCOPED_TRACE(rel);
    // Comparing with std::unexpected fails for a wrong error and also for a path that was resolved
    // after all.
    EXPECT_EQ(paths::resolve_journal_path("/j", rel), std::unexpected(error));
  }
  EXPECT_EQ(paths::describe(JournalPathError::BadComponent), "rel must not contain empty, '.', or '..' components");
}

// Comparison goes by whole components: chronicle2 is not stripped, and /jj does not lie under /j.
// Repeated slashes and "." are normalized first. The root itself gives an empty string, which
// differs from the empty optional for paths outside the journal or not in UTF-8.
TEST(RelativeToJournal, StripsChronicleAndRefusesOutsiders) {
  EXPECT_EQ(paths::relative_to_journal("/j", "/j/chronicle/20250101/x.md"), "20250101/x.md");
  EXPECT_EQ(paths::relative_to_journal("/j", "/j/chronicle2/x.md"), "chronicle2/x.md");
  EXPECT_EQ(paths::relative_to_journal("/j/", "/j//facets/./a"), "facets/a");
  EXPECT_EQ(paths::relative_to_journal("/j", "/j"), "");
  EXPECT_EQ(paths::relative_to_journal("/j", "/other/x.md"), std::nullopt);
  EXPECT_EQ(paths::relative_to_journal("/j", "/jj/x.md"), std::nullopt);
  EXPECT_EQ(paths::relative_to_journal("/j", "/j/\xff/x.md"), std::nullopt);
}

// The two ends follow different rules for the underscore. "143022_300_screen.jsonl" contains a
// key, since an underscore may follow it, but "a_143022_300" does not, since none may precede it.
// A seventh leading digit or letters directly after the number also rule out a match.
TEST(SegmentKey, FindsKeysBetweenWordBoundaries) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"143022_300", "143022_300"},
      {"143022_300_screen.jsonl", "143022_300"},
      {"a/143022_300/x", "143022_300"},
      {"a_143022_300", std::nullopt},
      {"x143022_300", std::nullopt},
      {"143022_300abc", std::nullopt},
      {"143022_3x", std::nullopt},
      {"7143022_300", std::nullopt},
      {"143022_", std::nullopt},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(segment::segment_key(text), key);
  }
}

// Stricter than segment_key: the name has to be a key as a whole, so "143022_300_screen.jsonl" is
// refused here. In a path the key counts only below a day folder, which excludes
// "notes/143022_300/x". Backslashes are accepted as separators. The hour must be below 24, while a
// number of 0 after the underscore is allowed.
TEST(SegmentParse, NamesAndPaths) {
  using T = segment::SegmentTime;
  EXPECT_EQ(segment::segment_parse("143022_300"), (T{14, 30, 22}));
  EXPECT_EQ(segment::segment_parse("235959_0"), (T{23, 59, 59}));
  EXPECT_EQ(segment::segment_parse("240000_1"), std::nullopt);
  EXPECT_EQ(segment::segment_parse("120000_1x"), std::nullopt);
  EXPECT_EQ(segment::segment_parse("20250101/default/143022_300/audio.jsonl"), (T{14, 30, 22}));
  EXPECT_EQ(segment::segment_parse("20250101\\default\\143022_300\\audio.jsonl"), (T{14, 30, 22}));
  EXPECT_EQ(segment::segment_parse("20250101/143022_300_screen.jsonl"), std::nullopt);
  EXPECT_EQ(segment::segment_parse("notes/143022_300/x"), std::nullopt);
}

// The bucket changes at 6, 12, 17 and 21 o'clock, with the full hour belonging to the later one:
// 115959 is still morning and 120000 is afternoon. Night wraps around midnight. A path without a
// segment gives an empty string.
TEST(TimeBucket, HourBoundaries) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"20250101/s/050000_1/x", "night"},     {"20250101/s/060000_1/x", "morning"},
      {"20250101/s/115959_1/x", "morning"},   {"20250101/s/120000_1/x", "afternoon"},
      {"20250101/s/160000_1/x", "afternoon"}, {"20250101/s/170000_1/x", "evening"},
      {"20250101/s/200000_1/x", "evening"},   {"20250101/s/210000_1/x", "night"},
      {"20250101/talents/x.md", ""},
  };
  for (const auto& [path, bucket] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(segment::time_bucket(path), bucket);
  }
}

// The day must be strictly earlier, so the same day is not historical. It also has to be a folder
// with something below it: "20250101" alone is refused. Eight-digit days sort as text in date
// order.
TEST(IsHistoricalDay, ComparesTheDayComponent) {
  EXPECT_TRUE(segment::is_historical_day("20250101/x", "20250102"));
  EXPECT_FALSE(segment::is_historical_day("20250101/x", "20250101"));
  EXPECT_FALSE(segment::is_historical_day("20250101", "20250102"));
  EXPECT_FALSE(segment::is_historical_day("facets/x", "20250102"));
  EXPECT_FALSE(segment::is_historical_day("2025010a/x", "20250102"));
}

// The three expected strings are the day, the facet and a name taken from the file, its folder or
// a fixed word.
struct MetadataCase {
  const char* rel;
  metadata::PathMetadata expected;
};

// The rule depends on the leading folders. A talent file is named after its stem, with the app in
// front for apps, as in "calendar:daily", and a folder between talents and the file gives the
// facet. News, reflections and imports use fixed names. For imports the first eight characters of
// the folder are taken as the day without a check for digits, so "abcdefghij" gives "abcdefgh".
TEST(ExtractPathMetadata, Table) {
  const MetadataCase cases[] = {
      {"20250101/talents/flow.md", {"20250101", "", "flow"}},
      {"facets/work/news/20250101.md", {"20250101", "work", "news"}},
      {"apps/calendar/talents/daily.md", {"", "", "calendar:daily"}},
      {"facets/work/events/20250101.jsonl", {"20250101", "work", ""}},
      {"facets/work/activities/20250102/x/y.md", {"20250102", "work", "y"}},
      {"20250101/default/143022_300/talents/work/summary.md", {"20250101", "work", "summary"}},
      {"reflections/weekly/20250106.md", {"20250106", "", "reflection"}},
      {"imports/20250101_abc/summary.md", {"20250101", "", "import"}},
      {"imports/abcdefghij/summary.md", {"abcdefgh", "", "import"}},
      {"config/actions/20250101.jsonl", {"20250101", "", ""}},
      {"20250101/talents/.md", {"20250101", "", ""}},
      {"20250101\\talents\\flow.md", {"20250101", "", "flow"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(metadata::extract_path_metadata(c.rel), c.expected);
  }
}

}  // namespace
