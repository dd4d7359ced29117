// Segment aggregates end to end: the real binary scans a segment whose talent markdown lies at
// both depths; the rows of each file and of the segment's aggregate are checked with SQLite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "indexer_fixture.h"

namespace {

using tarnwick_test::ProcessResult;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

// A day that is never historical, so incremental scans look at it.
constexpr const char* kSegment = "29991231/default/143022_300";

class SegmentAggregateScan : public tarnwick_test::IndexerJournalTest {
 protected:
  std::string in_segment(const std::string& name) const { return std::string(kSegment) + "/" + name; }
  std::string write_in_segment(const std::string& name, const std::string& content, long mtime = 1700000000) {
    return write("chronicle/" + in_segment(name), content, mtime);
  }
  std::string absolute(const std::string& name) const { return journal() + "/chronicle/" + in_segment(name); }

  Rows segment_chunks() const {
    return query_rows(database(), "SELECT content, path, day, facet, agent, stream, idx, time_bucket FROM chunks "
                                  "WHERE path LIKE '29991231/%' ORDER BY path, idx");
  }
  Rows aggregate() const {
    return query_rows(database(), std::string("SELECT content, idx FROM chunks WHERE path = '") + kSegment +
                                      "' ORDER BY idx");
  }
  // Row ids change whenever rows are deleted and inserted again.
  Rows aggregate_row_ids() const {
    return query_rows(database(), std::string("SELECT rowid FROM chunks WHERE path = '") + kSegment + "' ORDER BY idx");
  }
};

TEST_F(SegmentAggregateScan, TalentFilesAtBothDepths) {
  write_in_segment("stream.json", R"({"stream":"Desk"})");
  write_in_segment("talents/x.md", "# X\n\nEx text.\n");
  write_in_segment("talents/sub/y.md", "# Y\n\nWhy text.\n");
  write_in_segment("talents/screen.json", "{}");
  // Neither is a talent file: a directory and a dangling link named like one.
  dir_.mkdir("journal/chronicle/" + in_segment("talents/folder.md"));
  ASSERT_EQ(::symlink("gone.md", absolute("talents/dangling.md").c_str()), 0);

  const ProcessResult first = indexer({"--rescan"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string seg = kSegment;
  EXPECT_EQ(segment_chunks(),
            (Rows{
                // The aggregate: sub/y.md before x.md, by the bytes of their paths.
                {"# Y\n\nWhy text.", seg, "29991231", "", "segment", "Desk", "0", "afternoon"},
                {"# X\n\nEx text.", seg, "29991231", "", "segment", "Desk", "1", "afternoon"},
                {"## Entities\n\nNot specified", seg + "/talents/screen.json", "29991231", "", "screen", "Desk", "0",
                 "afternoon"},
                // One directory deeper, the directory is the facet.
                {"# Y\n\nWhy text.", seg + "/talents/sub/y.md", "29991231", "sub", "y", "Desk", "0", "afternoon"},
                {"# X\n\nEx text.", seg + "/talents/x.md", "29991231", "", "x", "Desk", "0", "afternoon"},
            }));
  // The segment path is never a file of the index.
  EXPECT_EQ(files(), (Rows{{seg + "/talents/screen.json", "1700000000"},
                           {seg + "/talents/sub/y.md", "1700000000"},
                           {seg + "/talents/x.md", "1700000000"}}));

  // Nothing changed: nothing is rebuilt, not even by a full scan.
  const Rows ids = aggregate_row_ids();
  const Rows all_ids = query_rows(database(), "SELECT rowid FROM chunks ORDER BY rowid");
  for (const char* mode : {"--rescan", "--rescan-full"}) {
    const ProcessResult again = indexer({mode});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(query_rows(database(), "SELECT rowid FROM chunks ORDER BY rowid"), all_ids) << mode;
  }

  // Two changed files of the segment: the aggregate is rebuilt from the files as they stand,
  // its old rows replaced, not added to.
  write_in_segment("talents/x.md", "# X\n\nNew text.\n", 1700000100);
  write_in_segment("talents/screen.json", "{}", 1700000100);
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(aggregate(), (Rows{{"# Y\n\nWhy text.", "0"}, {"# X\n\nNew text.", "1"}}));
  EXPECT_NE(aggregate_row_ids(), ids);

  // Rescanning one file of the segment refreshes its aggregate too.
  write_in_segment("talents/x.md", "# X\n\nThird text.\n", 1700000100);
  const ProcessResult rescan = indexer({"--rescan-file", in_segment("talents/x.md")});
  EXPECT_EQ(rescan.exit_code, 0);
  EXPECT_EQ(rescan.err, "");
  EXPECT_EQ(aggregate(), (Rows{{"# Y\n\nWhy text.", "0"}, {"# X\n\nThird text.", "1"}}));

  // A new segment in a later scan of a filled index gets its own aggregate, without a stream.
  write("chronicle/29991231/default/090000_60/talents/a.md", "Morning notes.\n");
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(query_rows(database(), "SELECT content, agent, stream, idx, time_bucket FROM chunks WHERE path = "
                                   "'29991231/default/090000_60'"),
            (Rows{{"Morning notes.", "segment", "NULL", "0", "morning"}}));
  EXPECT_EQ(aggregate(), (Rows{{"# Y\n\nWhy text.", "0"}, {"# X\n\nThird text.", "1"}}));

  // A reset index is filled once more, without doubled rows.
  ASSERT_EQ(indexer({"--reset", "--rescan"}).exit_code, 0);
  EXPECT_EQ(aggregate(), (Rows{{"# Y\n\nWhy text.", "0"}, {"# X\n\nThird text.", "1"}}));

  // The talent files vanish: the aggregate goes with them.
  ASSERT_EQ(::unlink(absolute("talents/x.md").c_str()), 0);
  ASSERT_EQ(::unlink(absolute("talents/sub/y.md").c_str()), 0);
  const ProcessResult after = indexer({"--rescan"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(aggregate(), Rows{});
  EXPECT_EQ(files(), (Rows{{"29991231/default/090000_60/talents/a.md", "1700000000"},
                           {seg + "/talents/screen.json", "1700000100"}}));
}

TEST_F(SegmentAggregateScan, IncompleteAggregateSkipsTheSegmentsFiles) {
  write_in_segment("talents/x.md", "Ex text.\n");
  write_in_segment("talents/screen.json", "{}");
  write("chronicle/29991231/talents/day.md", "Day notes.\n");
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  const Rows before = chunks();

  // A talent file that is not UTF-8, and a changed file of the same segment: the first cannot
  // be read, the second cannot have its aggregate rebuilt; both keep their old rows and times
  // and are tried again. A file outside the segment is indexed as usual.
  const std::string bad = write_in_segment("talents/bad.md", "\xff\n");
  write_in_segment("talents/screen.json", "{}", 1700000100);
  write("chronicle/29991231/talents/day.md", "Day notes.\n", 1700000100);
  const std::string bad_text = "stream did not contain valid UTF-8";
  const std::string read_failure = "segment aggregate read failed for " + bad + ": " + bad_text;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ProcessResult run = indexer({"--rescan"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "warning: content read failed for " + in_segment("talents/bad.md") + ": " + bad_text +
                           "\nwarning: " + read_failure + "\n");
    EXPECT_EQ(chunks(), before);
    EXPECT_EQ(files(), (Rows{{in_segment("talents/screen.json"), "1700000000"},
                             {in_segment("talents/x.md"), "1700000000"},
                             {"29991231/talents/day.md", "1700000100"}}));
  }
  const ProcessResult rescan = indexer({"--rescan-file", in_segment("talents/screen.json")});
  EXPECT_EQ(rescan.exit_code, 75);
  EXPECT_EQ(rescan.err, std::string("indexer rescan-file failed: segment aggregate incomplete for ") + kSegment +
                            ": " + read_failure + "\n");
  EXPECT_EQ(chunks(), before);

  write_in_segment("talents/bad.md", "Mended.\n", 1700000200);
  const ProcessResult mended = indexer({"--rescan"});
  EXPECT_EQ(mended.exit_code, 0);
  EXPECT_EQ(mended.err, "");
  EXPECT_EQ(aggregate(), (Rows{{"Mended.", "0"}, {"Ex text.", "1"}}));
  EXPECT_EQ(files().size(), 4u);
}

}  // namespace
