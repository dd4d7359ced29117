// A segment's aggregate: which talent files it takes, in which order it joins them, and what
// its rows carry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick_core_indexer/chunker.h"
#include "tarnwick_core_indexer/segment_aggregate.h"
#include "tarnwick_core_support/white_space.h"

namespace {

using namespace tarnwick_core_indexer::segment_aggregate;
using tarnwick_test::TempDir;

// Each test lays out a segment in a temporary journal, builds its aggregate and checks the row
// contents, the warnings and the completeness flag. Expected contents mostly come from running the
// chunker over a document joined by hand with a `---` line between files, so the tests fix the
// order and the separator without fixing how text is cut. Problems reach the caller as warnings
// beside whatever rows could still be made. The last test drives the globbing step directly, with
// its results gathered in vectors that the caller passes in.
constexpr const char* kSegment = "20250301/default/143022_300";

std::vector<std::string> contents(const SegmentAggregate& aggregate) {
  std::vector<std::string> out;
  for (const auto& row : aggregate.rows) out.push_back(row.content);
  return out;
}

// The rows the chunker makes of `document`, as an aggregate holds them.
std::vector<std::string> chunked(std::string_view document) {
  std::vector<std::string> out;
  for (const std::string& chunk : tarnwick_core_indexer::chunker::format_markdown(document).chunks) {
    // Chunks that trim to nothing are dropped and the others compared trimmed, so blank leftovers
    // around a separator never count as expected rows.
    const auto text = tarnwick_core_support::trim_unicode_white_space(chunk);
    if (!text.empty()) out.emplace_back(text);
  }
  return out;
}

class SegmentAggregateTest : public ::testing::Test {
 protected:
  std::string journal() const { return dir_ / "journal"; }
  std::string segment_dir() const { return journal() + "/chronicle/" + kSegment; }
  // `in_segment` is relative to the segment directory. The full path comes back, which tests need
  // when a warning quotes it.
  std::string write(const std::string& in_segment, std::string_view text) const {
    return dir_.write(std::string("journal/chronicle/") + kSegment + "/" + in_segment, text);
  }
  TempDir dir_;
};

TEST_F(SegmentAggregateTest, JoinsTalentFilesInByteOrderOfTheirPaths) {
  // The marker's value is expected in the rows exactly as spelled, with its capital.
  write("stream.json", R"({"stream":"Desk"})");
  write("talents/x.md", "# X\n\nEx text.\n");
  write("talents/sub/y.md", "# Y\n\nWhy text.\n");
  write("talents/screen.json", "{}");          // not markdown
  write("talents/sub/deeper/z.md", "# Z\n");   // two directories down
  write("notes.md", "# Beside the talents\n");  // not under talents

  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_TRUE(aggregate.complete);
  EXPECT_EQ(aggregate.warnings, std::vector<std::string>{});
  // "talents/sub/y.md" < "talents/x.md": 's' sorts before 'x'.
  EXPECT_EQ(contents(aggregate), chunked("# Y\n\nWhy text.\n\n\n---\n\n# X\n\nEx text.\n"));
  // Spelled out by hand as well, because the check above would still pass if the chunker itself
  // went wrong. It also shows that the `---` between two files leaves no row of its own.
  EXPECT_EQ(contents(aggregate), (std::vector<std::string>{"# Y\n\nWhy text.", "# X\n\nEx text."}));
  for (std::size_t i = 0; i < aggregate.rows.size(); ++i) {
    const SegmentAggregateRow& row = aggregate.rows[i];
    // Rows carry the segment's path, not that of the talent file their text came from.
    EXPECT_EQ(row.path, kSegment);
    EXPECT_EQ(row.day, "20250301");
    EXPECT_EQ(row.facet, "");
    EXPECT_EQ(row.agent, "segment");
    // The segment's name starts with 143022, read as 14:30:22, hence the afternoon.
    EXPECT_EQ(row.time_bucket, "afternoon");
    EXPECT_EQ(row.stream, "Desk");
    // Numbering runs on across files: the row from y.md is 0 and the row from x.md is 1, rather
    // than each file starting again at 0.
    EXPECT_EQ(row.idx, static_cast<std::int64_t>(i));
  }
}

TEST_F(SegmentAggregateTest, OrderComparesBytes) {
  // '.' < '/' puts a.md before the directory a; capitals come before small letters.
  write("talents/a/b.md", "three");
  // The texts are numbered by their expected place and the files are written in another order. B
  // is 42 and a is 61 in hex, '.' is 2E and '/' is 2F, which gives B.md, a.md, a/b.md, b.md. A
  // walk that sorted bare names within each directory would visit `a` before `a.md` and fail here.
  write("talents/a.md", "two");
  write("talents/B.md", "one");
  write("talents/b.md", "four");
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_EQ(contents(aggregate), chunked("one\n\n---\n\ntwo\n\n---\n\nthree\n\n---\n\nfour"));
}

TEST_F(SegmentAggregateTest, NamesThatAreNotUtf8SortAsTheirReplacement) {
  // A name byte that is not UTF-8 sorts as U+FFFD (EF BF BD), after U+9000 (E9 80 80), though
  // its own byte C0 is smaller. The file is read all the same.
  write("talents/\xc0.md", "bad name");
  write("talents/\xe9\x80\x80.md", "cjk name");
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_TRUE(aggregate.complete);
  // The file with the bad name was written first, so neither creation order nor raw byte order
  // gives this result: raw C0 would come before E9, while the replacement's EF comes after it.
  EXPECT_EQ(contents(aggregate), chunked("cjk name\n\n---\n\nbad name"));
}

TEST_F(SegmentAggregateTest, TakesRegularFilesOnly) {
  // A directory and a dangling link named like talent files are not files to read: the
  // aggregate stays complete. A link to a file is followed.
  write("talents/x.md", "ex");
  // Once directly under talents and once a level down, since both depths are searched for files.
  dir_.mkdir(std::string("journal/chronicle/") + kSegment + "/talents/folder.md");
  dir_.mkdir(std::string("journal/chronicle/") + kSegment + "/talents/sub/inner.md");
  ASSERT_EQ(::symlink("nowhere.md", (segment_dir() + "/talents/dangling.md").c_str()), 0);
  // The target lies outside the segment, and its row is placed by the link's name: linked.md sorts
  // before x.md, whereas the target's own name plays no part.
  const std::string elsewhere = dir_.write("elsewhere.md", "linked");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (segment_dir() + "/talents/linked.md").c_str()), 0);
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_TRUE(aggregate.complete);
  EXPECT_EQ(aggregate.warnings, std::vector<std::string>{});
  EXPECT_EQ(contents(aggregate), chunked("linked\n\n---\n\nex"));
}

TEST_F(SegmentAggregateTest, UnreadableTextMakesItIncomplete) {
  write("talents/a.md", "fine");
  // FF and FE cannot occur anywhere in UTF-8, so decoding fails at the first byte. The path is
  // kept because the warning quotes it in full.
  const std::string bad = write("talents/bad.md", "\xff\xfe");
  write("talents/c.md", "also fine");
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  // A file that was found but could not be read clears the flag, unlike a directory that could not
  // be listed, which leaves it set in the next test.
  EXPECT_FALSE(aggregate.complete);
  EXPECT_EQ(aggregate.warnings, std::vector<std::string>{"segment aggregate read failed for " + bad +
                                                         ": stream did not contain valid UTF-8"});
  EXPECT_EQ(contents(aggregate), chunked("fine\n\n---\n\nalso fine"));  // the others are still read
}

TEST_F(SegmentAggregateTest, UnlistableDirectoryIsAWarningOnly) {
  // Root can list a directory of mode 0, so the warning would not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write("talents/x.md", "ex");
  write("talents/locked/y.md", "why");
  // A sibling that sorts after the locked directory shows that the walk goes on past the failure.
  write("talents/open/z.md", "zed");
  const std::string locked = segment_dir() + "/talents/locked";
  // The mode is 0 only while the aggregate is built. It is restored before the checks, so a failed
  // check cannot leave the directory locked.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  ::chmod(locked.c_str(), 0755);
  EXPECT_TRUE(aggregate.complete);
  EXPECT_EQ(aggregate.warnings,
            std::vector<std::string>{"segment aggregate glob failed: attempting to read `" + locked +
                                     "` resulted in an error: Permission denied (os error 13)"});
  EXPECT_EQ(contents(aggregate), chunked("zed\n\n---\n\nex"));
}

TEST_F(SegmentAggregateTest, NothingToJoin) {
  // No talents directory, no stream marker: no rows, no warnings, stream absent.
  write("browser_chrome.jsonl", "{}\n");
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_TRUE(aggregate.complete);
  EXPECT_TRUE(aggregate.rows.empty());
  EXPECT_EQ(aggregate.warnings, std::vector<std::string>{});
  // A segment whose directory is gone is no different.
  EXPECT_TRUE(build_segment_aggregate(journal(), "20250302/default/090000_60").rows.empty());
}

TEST_F(SegmentAggregateTest, WarningsOfTheMarkerAndThePath) {
  write("stream.json", "{broken");
  write("talents/x.md", "ex");
  const SegmentAggregate aggregate = build_segment_aggregate(journal(), kSegment);
  EXPECT_TRUE(aggregate.complete);
  ASSERT_EQ(aggregate.warnings.size(), 1u);
  // Only the beginning is fixed, since the rest is the JSON parser's own wording.
  EXPECT_TRUE(aggregate.warnings[0].starts_with("stream marker JSON failed for " + segment_dir() + "/stream.json: "))
      << aggregate.warnings[0];
  ASSERT_EQ(aggregate.rows.size(), 1u);
  // A broken marker costs the rows their stream but not their existence.
  EXPECT_EQ(aggregate.rows[0].stream, std::nullopt);

  const SegmentAggregate bad_path = build_segment_aggregate(journal(), "20250301/../143022_300");
  EXPECT_TRUE(bad_path.complete);
  EXPECT_TRUE(bad_path.rows.empty());
  // Only the last warning is compared, so the test does not claim that it is the sole one.
  EXPECT_EQ(bad_path.warnings.back(),
            "segment aggregate path failed for 20250301/../143022_300: rel must not contain empty, '.', or '..' "
            "components");
}

TEST(GlobSegmentFiles, DirectoryNameIsNeverAPattern) {
  TempDir dir;
  // Read as a pattern, `seg[1]*` would match seg1a and not the directory of that very name, so
  // finding x.md and not y.md proves the root is taken literally.
  dir.write("seg[1]*/talents/x.md", "x");
  dir.write("seg1a/talents/y.md", "y");
  std::vector<std::string> found;
  std::vector<std::string> warnings;
  glob_segment_files(dir / "seg[1]*", "talents/*.md", found, warnings);
  EXPECT_EQ(found, std::vector<std::string>{dir / "seg[1]*/talents/x.md"});
  EXPECT_EQ(warnings, std::vector<std::string>{});

  // The same two vectors go into every call: results are appended, and a failing call adds a
  // warning while leaving `found` alone.
  glob_segment_files(dir / "seg\xff", "talents/*.md", found, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"segment aggregate glob root is not valid UTF-8: " + (dir / "seg") +
                                               "\xef\xbf\xbd"});
  // The bracket is never closed, so the pattern cannot be compiled.
  glob_segment_files(dir / "seg1a", "talents/[.md", found, warnings);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[1].starts_with("segment aggregate glob pattern failed for " + (dir / "seg1a") + "/talents/[.md: "))
      << warnings[1];
  EXPECT_EQ(found.size(), 1u);
}

}  // namespace
