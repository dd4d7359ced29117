// The `indexer` command end to end: the real binary on small fixture journals, rows checked
// with SQLite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>

#include "indexer_fixture.h"

namespace {

using tarnwick_test::ProcessResult;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;
using tarnwick_test::TempDir;
using tarnwick_test::run_binary;

// Expected on stdout, byte for byte, after a full scan that yields no edges and runs without
// --reset or --rebuild-edges; an incremental scan prints nothing there. The dash is spelled as its
// three UTF-8 bytes so that the comparison does not depend on the source encoding.
constexpr const char* kHint =
    "Zero edges indexed: edges are talent-derived, and the --rescan-full edge phase remains modification-time "
    "incremental \xe2\x80\x94 run journal indexer --rebuild-edges to force full edge re-extraction.\n";

// A historical day and a day that is never historical, whatever today is.
constexpr const char* kOldDay = "20000101";
// Tests put a file under this day when an incremental scan must pick it up, and under kOldDay when
// it must be passed over.
constexpr const char* kFutureDay = "29991231";

using IndexerCommand = tarnwick_test::IndexerJournalTest;

TEST_F(IndexerCommand, FullScanIndexesTalentRecordsWithPathMetadata) {
  // Only JSON objects become rows, and idx counts the kept ones: of these four lines the first
  // gets 0 and the last gets 1. The content column keeps the line's own text, so "b" stays before
  // "a" and 1.0 is not shortened to 1.
  write(std::string("chronicle/") + kOldDay + "/talents/Flow.jsonl",
        "{\"b\":1,\"a\":[1.0,\"x\"]}\nnot json\n[1]\n{\"c\":\"  \"}\n");
  // The marker gives the segment's files their stream, with its case kept, but gets no row of its
  // own in files. The segment name starts at 14:30:22, hence the afternoon bucket below.
  write(std::string("chronicle/") + kOldDay + "/default/143022_300/stream.json", "{\"stream\":\"Desk\"}");
  write(std::string("chronicle/") + kOldDay + "/default/143022_300/talents/screen.json", "{}");
  // A document with nothing but a heading yields no chunk, yet it is still recorded in files, so
  // later scans can tell that it is unchanged.
  write(std::string("chronicle/") + kOldDay + "/default/143022_300/talents/Work/notes.md", "# Notes\n");
  // The day comes from the file name here. The facet column is lowercased to "work", while the
  // path column keeps "Work".
  write("facets/Work/events/20250101.jsonl", "{\"title\":\"x\"}\n");

  const ProcessResult run = indexer({"--rescan-full"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kHint);
  // Rows are ordered by path and then idx. A file outside a segment has a NULL stream and an empty
  // time bucket, whereas an absent facet is an empty string, not NULL.
  EXPECT_EQ(chunks(), (Rows{{"## Entities\n\nNot specified", "20000101/default/143022_300/talents/screen.json",
                             "20000101", "", "screen", "Desk", "0", "afternoon"},
                            {"{\"b\":1,\"a\":[1.0,\"x\"]}", "20000101/talents/Flow.jsonl", "20000101", "", "flow",
                             "NULL", "0", ""},
                            {"{\"c\":\"  \"}", "20000101/talents/Flow.jsonl", "20000101", "", "flow", "NULL", "1",
                             ""},
                            {"### Event: x", "facets/Work/events/20250101.jsonl", "20250101", "work", "event", "NULL",
                             "0", ""}}));
  // Paths sort by bytes, so "Work" with its capital comes before "screen.json".
  EXPECT_EQ(files(), (Rows{{"20000101/default/143022_300/talents/Work/notes.md", "1700000000"},
                           {"20000101/default/143022_300/talents/screen.json", "1700000000"},
                           {"20000101/talents/Flow.jsonl", "1700000000"},
                           {"facets/Work/events/20250101.jsonl", "1700000000"}}));
  // The edge phase keeps its own list of current files. The event file is on it although it gave
  // no edges, and the schema marker shares the table under a path that is no file.
  EXPECT_EQ(query_rows(database(), "SELECT path, mtime FROM edge_files ORDER BY path"),
            (Rows{{"edges:__schema__", "1"}, {"facets/Work/events/20250101.jsonl", "1700000000"}}));
}

TEST_F(IndexerCommand, ChunkColumnsOfASegmentFile) {
  // A talent JSON-lines file is day-level; check the segment columns through a segment path
  // that is also a day talents path of another day layout: the journal without `chronicle`.
  write(std::string(kFutureDay) + "/talents/flow.jsonl", "{\"a\":1}\n");
  // An activity file whose name is not a date has an empty day, and an object without a title
  // still yields a row with a placeholder heading.
  write("facets/Work/activities/a.jsonl", "{}\n");
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  // Stored paths leave out the `chronicle/` prefix, so a day directory lying directly in the
  // journal gives the same form of path as one under `chronicle`.
  EXPECT_EQ(chunks(), (Rows{{"{\"a\":1}", "29991231/talents/flow.jsonl", "29991231", "", "flow", "NULL", "0", ""},
                            {"### Untitled activity", "facets/Work/activities/a.jsonl", "", "work", "activity", "NULL",
                             "0", ""}}));
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(IndexerCommand, IncrementalScanSkipsHistoricalDaysAndFollowsModificationTimes) {
  const std::string old_file = write(std::string("chronicle/") + kOldDay + "/talents/a.jsonl", "{\"v\":1}\n");
  const std::string new_file = write(std::string("chronicle/") + kFutureDay + "/talents/a.jsonl", "{\"v\":1}\n");
  write("facets/w/events/e.jsonl", "{}\n");

  // The facet file is scanned although its path has no day; only files of a historical day are
  // left for the full scan.
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(files(), (Rows{{"29991231/talents/a.jsonl", "1700000000"}, {"facets/w/events/e.jsonl", "1700000000"}}));

  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  EXPECT_EQ(files().size(), 3u);

  // The same modification time: not reindexed, even though the content changed.
  write(std::string("chronicle/") + kFutureDay + "/talents/a.jsonl", "{\"v\":2}\n", 1700000000);
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  // The new content is on disk, but the row still holds the old one, because the recorded time
  // equals the file's.
  EXPECT_EQ(query_rows(database(), "SELECT content FROM chunks WHERE path='29991231/talents/a.jsonl'"),
            (Rows{{"{\"v\":1}"}}));

  // An earlier modification time counts as a change.
  set_mtime(new_file, 1600000000);
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  // The content written two steps earlier shows up only now: the times are compared for being
  // different, not for being newer.
  EXPECT_EQ(query_rows(database(), "SELECT content FROM chunks WHERE path='29991231/talents/a.jsonl'"),
            (Rows{{"{\"v\":2}"}}));

  // A changed historical file waits for a full scan.
  write(std::string("chronicle/") + kOldDay + "/talents/a.jsonl", "{\"v\":3}\n", 1800000000);
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(query_rows(database(), "SELECT content FROM chunks WHERE path='20000101/talents/a.jsonl'"),
            (Rows{{"{\"v\":1}"}}));
  // With both flags given the full scan wins, so the historical file is read again.
  ASSERT_EQ(indexer({"--rescan", "--rescan-full"}).exit_code, 0);
  EXPECT_EQ(query_rows(database(), "SELECT content FROM chunks WHERE path='20000101/talents/a.jsonl'"),
            (Rows{{"{\"v\":3}"}}));
  (void)old_file;
}

TEST_F(IndexerCommand, VanishedFilesLoseTheirRows) {
  const std::string old_file = write(std::string("chronicle/") + kOldDay + "/talents/a.jsonl", "{\"v\":1}\n");
  const std::string new_file = write(std::string("chronicle/") + kFutureDay + "/talents/a.jsonl", "{\"v\":1}\n");
  // The full scan is needed first: without it the historical file would have no row that the later
  // incremental scan could keep.
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  ASSERT_EQ(::unlink(old_file.c_str()), 0);
  ASSERT_EQ(::unlink(new_file.c_str()), 0);
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  EXPECT_EQ(files(), (Rows{{"20000101/talents/a.jsonl", "1700000000"}}));  // historical: kept until a full scan
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  EXPECT_EQ(files(), Rows{});
  EXPECT_EQ(chunks(), Rows{});
}

TEST_F(IndexerCommand, ResetEmptiesTheIndexBeforeTheScan) {
  write(std::string("chronicle/") + kFutureDay + "/talents/a.jsonl", "{\"v\":1}\n");
  ASSERT_EQ(indexer({"--rescan"}).exit_code, 0);
  // A row for a path that is not on disk, so that the reset has something to remove besides what a
  // scan put there.
  tarnwick_test::execute_sql(database(), "INSERT INTO files VALUES ('stale/x.md', 5)");
  // On its own a reset scans nothing, so the index stays empty although a.jsonl is still in the
  // journal.
  const ProcessResult reset = indexer({"--reset"});
  EXPECT_EQ(reset.exit_code, 0);
  EXPECT_EQ(reset.out, "");
  EXPECT_EQ(files(), Rows{});
  EXPECT_EQ(chunks(), Rows{});
  // The flags' order does not matter: --reset stands after --rescan-full, yet the one file is in
  // the index at the end, so the reset ran before the scan.
  const ProcessResult again = indexer({"--rescan-full", "--reset", "--rebuild-edges"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, "");  // no hint with a reset or an edge rebuild
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(IndexerCommand, RescanFileOutcomes) {
  const std::string file = write(std::string("chronicle/") + kOldDay + "/talents/a.jsonl", "{\"v\":1}\n");
  // Relative names are resolved under `chronicle`, so "../outside.jsonl" would lead to this
  // existing file. The refusal below is therefore for the ".." itself and not for an absent file.
  write("outside.jsonl", "");
  struct Case {
    std::string file;
    int exit_code;
    std::string err;
  };
  // Exit code 69 means a kind of file the indexer does not take, and 75 a failure. A relative name
  // is judged by its kind before the disk is consulted, so never-there.md is declined though it
  // does not exist; an absolute path is first checked for existence.
  const Case cases[] = {
      {"notes/never-there.md", 69, "indexer declined unsupported file\n"},
      {journal() + "/notes.txt", 75, "indexer rescan-file failed: file not found: " + journal() + "/notes.txt\n"},
      {dir_ / "elsewhere.jsonl", 75, "indexer rescan-file failed: file not found: " + (dir_ / "elsewhere.jsonl") + "\n"},
      {"20000101/talents/missing.jsonl", 75,
       "indexer rescan-file failed: file not found: " + journal() + "/chronicle/20000101/talents/missing.jsonl\n"},
      {"../outside.jsonl", 75,
       "indexer rescan-file failed: rel must not contain empty, '.', or '..' components\n"},
      {"", 75, "indexer rescan-file failed: rel must be non-empty\n"},
  };
  // Each ends before the index is opened, so none writes anything into the journal.
  struct stat info {};
  const std::string index_dir = journal() + "/indexer";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProcessResult run = indexer({"--rescan-file", c.file});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // With lstat even a dangling link at this path would count as something written.
    EXPECT_NE(::lstat(index_dir.c_str(), &info), 0);
  }
  // This file exists, unlike elsewhere.jsonl above, so the check for existence passes and the one
  // for lying inside the journal answers.
  dir_.write("outside/a.jsonl", "");
  const ProcessResult outside = indexer({"--rescan-file", dir_ / "outside/a.jsonl"});
  EXPECT_EQ(outside.exit_code, 75);
  EXPECT_EQ(outside.err, "indexer rescan-file failed: file is outside journal directory: " + (dir_ / "outside/a.jsonl") +
                             "\n");
  EXPECT_NE(::lstat(index_dir.c_str(), &info), 0);

  // A file that is indexed opens the index, and with it makes the lock file.
  const ProcessResult relative = indexer({"--rescan-file", "20000101/talents/a.jsonl"});
  // A single-file rescan takes a file of a historical day, which an incremental scan would pass
  // over.
  EXPECT_EQ(relative.exit_code, 0);
  EXPECT_EQ(relative.err, "");
  EXPECT_EQ(files(), (Rows{{"20000101/talents/a.jsonl", "1700000000"}}));
  ASSERT_EQ(::lstat((index_dir + "/indexer.lock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  write(std::string("chronicle/") + kOldDay + "/talents/a.jsonl", "{\"v\":2}\n", 1700000000);
  const ProcessResult absolute = indexer({"--reset", "--rescan-file", file});
  EXPECT_EQ(absolute.exit_code, 0);
  // The absolute name is stored in the same relative form as before, and the reset leaves one row,
  // not two.
  EXPECT_EQ(chunks(), (Rows{{"{\"v\":2}", "20000101/talents/a.jsonl", "20000101", "", "a", "NULL", "0", ""}}));
}

TEST_F(IndexerCommand, MalformedFilesBecomeWarningsAndTheScanGoesOn) {
  // The byte 0xff never occurs in UTF-8, so the whole file is refused, not just its line.
  write(std::string("chronicle/") + kFutureDay + "/talents/bad.jsonl", "{\"v\":\"\xff\"}\n");
  write(std::string("chronicle/") + kFutureDay + "/talents/good.jsonl", "[1]\n\"s\"\n{\"v\":1}\n");
  write(std::string("chronicle/") + kFutureDay + "/default/120000_300/stream.json", "{broken");
  write(std::string("chronicle/") + kFutureDay + "/default/120000_300/talents/screen.json", "{}");
  const ProcessResult run = indexer({"--rescan"});
  EXPECT_EQ(run.exit_code, 0);
  // Warnings come in path order: the segment's marker, for the file and again for the
  // segment's aggregate, then the unreadable file.
  const std::string marker_warning = "warning: stream marker JSON failed for " + journal() +
                                     "/chronicle/29991231/default/120000_300/stream.json: ";
  // Only the start is compared, since the text after it is the JSON parser's own message.
  EXPECT_TRUE(run.err.starts_with(marker_warning)) << run.err;
  // The leading newline makes this match a second warning, not the one at the start of the output.
  EXPECT_NE(run.err.find("\n" + marker_warning), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with(
      "\nwarning: content read failed for 29991231/talents/bad.jsonl: stream did not contain valid UTF-8\n"))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3);
  // The broken marker costs screen.json only its stream, not its place in the index. The
  // unreadable file gets no row, which is why the next scan tries it again.
  EXPECT_EQ(files(), (Rows{{"29991231/default/120000_300/talents/screen.json", "1700000000"},
                           {"29991231/talents/good.jsonl", "1700000000"}}));
  EXPECT_EQ(chunks().size(), 2u);  // the good record and the screen document
  // A single-file rescan fails outright on the same file.
  const ProcessResult rescan = indexer({"--rescan-file", "29991231/talents/bad.jsonl"});
  EXPECT_EQ(rescan.exit_code, 75);
  EXPECT_EQ(rescan.err,
            "indexer rescan-file failed: content read failed for 29991231/talents/bad.jsonl: stream did not contain "
            "valid UTF-8\n");
  // The unreadable file is tried again, and warned about again, by the next scan.
  EXPECT_EQ(indexer({"--rescan"}).err,
            "warning: content read failed for 29991231/talents/bad.jsonl: stream did not contain valid UTF-8\n");
}

TEST_F(IndexerCommand, ModificationTimeBeforeTheEpochIsAWarning) {
  // The time is five seconds before the epoch. The file is left out with a warning, while its
  // neighbour is indexed and the exit code stays 0.
  write("facets/w/events/old.jsonl", "{}\n", -5);
  write("facets/w/events/new.jsonl", "{}\n");
  const ProcessResult run = indexer({"--rescan"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "warning: mtime read failed for facets/w/events/old.jsonl: modification time is before the Unix epoch\n");
  EXPECT_EQ(files(), (Rows{{"facets/w/events/new.jsonl", "1700000000"}}));
}

TEST_F(IndexerCommand, EmptyJournalIsRefusedByTheFirstStep) {
  // The message names the step that ran first: with --rescan-full and --reset that is the reset.
  // The empty journal is also noticed before the kind of file, so notes/x.md fails with 75 instead
  // of being declined with 69.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--rescan"}, "indexer scan failed: empty path\n"},
      {{"--rescan-full", "--reset"}, "indexer reset failed: empty path\n"},
      {{"--rebuild-edges"}, "indexer edge rebuild failed: empty path\n"},
      {{"--rescan-file", "notes/x.md"}, "indexer rescan-file failed: empty path\n"},
  };
  for (const auto& [args, err] : cases) {
    std::vector<std::string> full{"indexer", "--journal", ""};
    full.insert(full.end(), args.begin(), args.end());
    // Run inside the temporary directory, so that an empty journal mistaken for the current
    // directory would leave an `indexer` directory there, which the end of the test looks for.
    const ProcessResult run = run_binary(full, dir_.path());
    EXPECT_EQ(run.exit_code, 75);
    EXPECT_EQ(run.err, err);
  }
  // Without an action the command prints its usage and succeeds, and the empty journal is not
  // complained about.
  const ProcessResult bare = run_binary({"indexer", "--journal", ""}, dir_.path());
  EXPECT_EQ(bare.exit_code, 0);
  EXPECT_TRUE(bare.out.starts_with("Usage:\n"));
  struct stat info {};
  EXPECT_NE(::stat((dir_ / "indexer").c_str(), &info), 0);
}

TEST_F(IndexerCommand, RelativeJournalNamedLikeAnSqliteUri) {
  // SQLite can read a name starting with "file:" as a URI and would then cut it at the question
  // mark. The journal has to be given as a relative path, because an absolute one starts with a
  // slash and would not show this.
  dir_.write("file:j?mode=ro/facets/w/events/e.jsonl", "{}\n");
  const ProcessResult run =
      run_binary({"indexer", "--journal", "file:j?mode=ro", "--rescan"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(query_rows(dir_ / "file:j?mode=ro/indexer/journal.sqlite", "SELECT path FROM files"),
            (Rows{{"facets/w/events/e.jsonl"}}));
}

TEST_F(IndexerCommand, JournalFromTheEnvironmentAndUsage) {
  write("facets/w/events/e.jsonl", "{}\n");
  const ProcessResult run = run_binary({"indexer", "--rescan"}, "", {{"PATH", "/usr/bin:/bin"}, {"TARNWICK_JOURNAL", journal()}});
  EXPECT_EQ(run.exit_code, 0);
  // The rows are read from the fixture's own journal, so finding one proves that the environment
  // variable chose the journal.
  EXPECT_EQ(files().size(), 1u);
  const ProcessResult usage = run_binary({"indexer"});
  EXPECT_EQ(usage.exit_code, 0);
  EXPECT_TRUE(usage.out.starts_with("Usage:\n"));
  EXPECT_EQ(usage.err, "");
}

TEST_F(IndexerCommand, EdgeRebuildKeepsTheSchemaMarkerAndTheHintFollowsAFullScan) {
  write("facets/w/events/e.jsonl", "{}\n");
  const ProcessResult rebuild = indexer({"--rebuild-edges"});
  EXPECT_EQ(rebuild.exit_code, 0);
  EXPECT_EQ(rebuild.out, "");
  EXPECT_EQ(rebuild.err, "");
  // The event file yields no edges but is current.
  EXPECT_EQ(query_rows(database(), "SELECT path, mtime FROM edge_files ORDER BY path"),
            (Rows{{"edges:__schema__", "1"}, {"facets/w/events/e.jsonl", "1700000000"}}));
  EXPECT_EQ(files(), Rows{});  // an edge rebuild touches neither files nor chunks

  // The event file is already current for edges after the rebuild, so this full scan extracts none
  // and prints the hint.
  const ProcessResult both = indexer({"--rescan", "--rescan-full"});
  EXPECT_EQ(both.exit_code, 0);
  EXPECT_EQ(both.out, kHint);
  const ProcessResult incremental = indexer({"--rescan"});
  EXPECT_EQ(incremental.out, "");
  const ProcessResult with_rebuild = indexer({"--rebuild-edges", "--rescan-full"});
  EXPECT_EQ(with_rebuild.out, "");
}

TEST_F(IndexerCommand, JournalThatIsAFileFailsTheScan) {
  // A regular file takes the place of the journal directory, so the scan fails with the system's
  // ENOTDIR error instead of passing for an empty journal.
  dir_.write("journal", "not a directory");
  const ProcessResult run = indexer({"--rescan"});
  EXPECT_EQ(run.exit_code, 75);
  EXPECT_EQ(run.err, "indexer scan failed: Not a directory (os error 20)\n");
}

}  // namespace
