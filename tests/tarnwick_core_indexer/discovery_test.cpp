/*
 * Builds small journals in a temporary directory and checks which files discovery finds, under
 * which relative names and in which order. Patterns are matched below a root and their hits
 * gathered in a FileMap, whose entries can be turned back into absolute paths. Errors come back as
 * values with a fixed description. The last test reads the stream marker that lies in a segment
 * directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/discovery.h"
#include "tarnwick_core_indexer/stream.h"

namespace {

using namespace tarnwick_core_indexer;
using tarnwick_test::TempDir;

// Keeps the order of the map's entries, so comparing the result checks the order as well as the
// names.
std::vector<std::string> rels(const discovery::FileMap& map) {
  std::vector<std::string> out;
  for (const auto& entry : map.entries()) out.push_back(entry.rel);
  return out;
}

TEST(DiscoverIndexableFiles, FindsEveryFamilyInByteOrder) {
  TempDir dir;
  const std::string journal = dir / "j";
  dir.write("j/chronicle/20250101/talents/flow.md", "x");
  // A leading dot does not hide a file from the patterns.
  dir.write("j/chronicle/20250101/talents/.hidden.md", "x");
  dir.write("j/chronicle/20250101/talents/Flow.jsonl", "x");
  dir.write("j/chronicle/20250101/default/143022_300/talents/screen.json", "x");
  dir.write("j/chronicle/20250101/default/143022_300/stream.json", "x");
  // A directory whose name matches the pattern is not a file and must not be listed.
  dir.mkdir("j/chronicle/20250101/talents/dir.md");
  dir.write("j/facets/work/events/20250101.jsonl", "x");
  // This file and notes/readme.md lie outside what the patterns cover, as does stream.json above,
  // so none of the three is expected.
  dir.write("j/facets/work/notes.txt", "x");
  dir.write("j/notes/readme.md", "x");
  auto found = discovery::discover_indexable_files(journal);
  ASSERT_TRUE(found.has_value()) << discovery::describe(found.error());
  // Byte order puts "." (0x2E) before "F" (0x46) and "F" before "f" (0x66), so a comparison that
  // follows a locale or ignores case would fail here.
  EXPECT_EQ(rels(*found), (std::vector<std::string>{
                              "20250101/default/143022_300/talents/screen.json",
                              "20250101/talents/.hidden.md",
                              "20250101/talents/Flow.jsonl",
                              "20250101/talents/flow.md",
                              "facets/work/events/20250101.jsonl",
                          }));
  // The relative name leaves out "chronicle", and absolute() has to put it back for a day's file.
  EXPECT_EQ(found->absolute(found->entries()[3]), journal + "/chronicle/20250101/talents/flow.md");
}

// With no chronicle directory the journal itself holds the days: the relative name is the same as
// with one, and the absolute path has no extra part.
TEST(DiscoverIndexableFiles, WithoutChronicleDaysLieAtTheTop) {
  TempDir dir;
  dir.write("j/20250101/talents/flow.md", "x");
  auto found = discovery::discover_indexable_files(dir / "j");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(rels(*found), std::vector<std::string>{"20250101/talents/flow.md"});
  EXPECT_EQ(found->absolute(found->entries()[0]), dir / "j/20250101/talents/flow.md");
}

TEST(DiscoverIndexableFiles, RootWithGlobCharactersAndLinks) {
  TempDir dir;
  // The root's own brackets, star and question mark must be taken literally; read as a pattern,
  // "j[1]*?" would not match the directory of that name.
  const std::string journal = dir / "j[1]*?";
  dir.write("j[1]*?/chronicle/20250101/talents/flow.md", "x");
  dir.write("elsewhere/news/a.md", "x");
  dir.mkdir("j[1]*?/facets/work");
  // A link to a directory is followed and its files are listed under the link's own path. The
  // dangling link made next matches by name but has no file behind it, so it is left out.
  ASSERT_EQ(::symlink((dir / "elsewhere/news").c_str(), (journal + "/facets/work/news").c_str()), 0);
  ASSERT_EQ(::symlink("missing.md", (journal + "/chronicle/20250101/talents/dangling.md").c_str()), 0);
  auto found = discovery::discover_indexable_files(journal);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(rels(*found), (std::vector<std::string>{"20250101/talents/flow.md", "facets/work/news/a.md"}));
}

TEST(DiscoverIndexableFiles, DayFilterKeepsRefusedDaysUnwalked) {
  TempDir dir;
  dir.write("j/chronicle/20240101/talents/a.md", "x");
  dir.write("j/chronicle/20250101/talents/a.md", "x");
  dir.write("j/facets/work/news/20240101.md", "x");
  // The comparison is on text: "20250101" sorts after its prefix "2025" and "20240101" before it.
  // The filter is for day directories, so the facet news file of 20240101 stays.
  auto found = discovery::discover_indexable_files(dir / "j", [](std::string_view day) { return day >= "2025"; });
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(rels(*found), (std::vector<std::string>{"20250101/talents/a.md", "facets/work/news/20240101.md"}));
}

// A journal that does not exist is an empty result, not an error.
TEST(DiscoverIndexableFiles, MissingJournalFindsNothing) {
  TempDir dir;
  auto found = discovery::discover_indexable_files(dir / "absent");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 0u);
}

TEST(DiscoverIndexableFiles, UnreadableDirectoryIsATraversalError) {
  // Root can read a directory of mode 0, so the error could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  dir.write("j/facets/work/events/a.jsonl", "x");
  ASSERT_EQ(::chmod((dir / "j/facets").c_str(), 0), 0);
  // The mode is put back right after the walk and before the next ASSERT, which could leave the
  // test early with the directory still locked.
  auto found = discovery::discover_indexable_files(dir / "j");
  ::chmod((dir / "j/facets").c_str(), 0755);
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(discovery::describe(found.error()),
            "glob traversal failed: attempting to read `" + dir / "j/facets" +
                "` resulted in an error: Permission denied (os error 13)");
}

TEST(GlobRelativeFiles, PatternErrorsAndDuplicates) {
  TempDir dir;
  dir.write("a/x.md", "x");
  discovery::FileMap map;
  auto bad = discovery::glob_relative_files(dir.path(), dir.path(), "a/[x.md", map);
  ASSERT_FALSE(bad.has_value());
  // Position 2 counts from zero: in "a/[x.md" the bracket that is never closed is the third
  // character.
  EXPECT_EQ(discovery::describe(bad.error()),
            "invalid glob pattern: Pattern syntax error near position 2: unterminated character class");
  ASSERT_TRUE(discovery::glob_relative_files(dir.path(), dir.path(), "a/*.md", map).has_value());
  // The second pattern finds the file of the first again; after finish() the map holds it once.
  ASSERT_TRUE(discovery::glob_relative_files(dir.path(), dir.path(), "*/x.md", map).has_value());
  map.finish();
  EXPECT_EQ(rels(map), std::vector<std::string>{"a/x.md"});
  // The lone byte 0xFF is not valid UTF-8; the message shows U+FFFD (ef bf bd) in its place, so
  // the description itself stays valid.
  auto root = discovery::glob_relative_files("\xff", "\xff", "*", map);
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(discovery::describe(root.error()), "glob root is not valid UTF-8: \xef\xbf\xbd");
}

// A match whose name is not UTF-8 fails the whole call and is not skipped in silence.
TEST(GlobRelativeFiles, NonUtf8NamesAreRefused) {
  TempDir dir;
  dir.write("a/\xff.md", "x");
  discovery::FileMap map;
  auto found = discovery::glob_relative_files(dir.path(), dir.path(), "a/*.md", map);
  ASSERT_FALSE(found.has_value());
  EXPECT_TRUE(std::holds_alternative<discovery::NonUtf8Path>(found.error()));
}

// Two layers are checked: the outer result says whether the marker could be read, the inner
// optional whether it names a stream. A missing marker or one whose stream is not a string is a
// success without a name, while broken JSON is an error that gives the marker's full path.
TEST(ExtractStream, MarkerCases) {
  TempDir dir;
  const std::string journal = dir / "j";
  const std::string rel = "20250101/default/143022_300/talents/screen.json";
  EXPECT_EQ(stream::extract_stream(journal, rel).value(), std::nullopt);
  dir.write("j/chronicle/20250101/default/143022_300/stream.json", "{\"stream\": \"desk\"}");
  EXPECT_EQ(stream::extract_stream(journal, rel).value(), "desk");
  dir.write("j/chronicle/20250101/default/143022_300/stream.json", "{\"stream\": 3}");
  EXPECT_EQ(stream::extract_stream(journal, rel).value(), std::nullopt);
  dir.write("j/chronicle/20250101/default/143022_300/stream.json", "{not json");
  auto broken = stream::extract_stream(journal, rel);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("stream marker JSON failed for " + journal +
                                         "/chronicle/20250101/default/143022_300/stream.json: "))
      << broken.error();
  // This file lies under no segment directory, so there is no marker to look for and no error.
  EXPECT_EQ(stream::extract_stream(journal, "20250101/talents/flow.md").value(), std::nullopt);
}

}  // namespace
