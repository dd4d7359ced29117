// Replacing a changed file's chunk rows touches those rows alone: end to end on the real
// binary, rows compared by rowid before and after, rows written by other programs included.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "indexer_fixture.h"

namespace {

using tarnwick_test::execute_sql;
using tarnwick_test::ProcessResult;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

// Every test starts from a fully indexed journal, changes files or the database behind the
// indexer's back, scans again and reads the tables directly. Row ids carry the proof: a row left
// alone keeps its id, while one deleted and written again gets a new one. Files under chronicle
// are indexed by their path without that prefix, and a segment's own path holds the aggregate of
// its talent files. A changed talent therefore affects two sets of rows, its own and its
// segment's.
constexpr const char* kSegmentA = "20240115/default/120000_300";
constexpr const char* kSegmentB = "20240115/default/130000_300";

class ChunkReplacement : public tarnwick_test::IndexerJournalTest {
 protected:
  void SetUp() override {
    // Two identical segments, so that a change in one can be checked against the other.
    for (const char* segment : {kSegmentA, kSegmentB}) {
      const std::string dir = std::string("chronicle/") + segment;
      write(dir + "/talents/notes.md", "# Notes\n\nFirst paragraph.\n\n## More\n\nSecond part.\n");
      write(dir + "/talents/sub/deep.md", "# Deep\n\nNested talent.\n");
      write(dir + "/browser_tabs.jsonl", "{\"title\": \"Tab one\"}\n{\"title\": \"Tab two\"}\n");
    }
    write("reflections/weekly/w1.md", "# Week one\n\nCalm.\n");
    write("reflections/weekly/w2.md", "# Week two\n\nBusy.\n");
    write("config/actions/log.jsonl", "{\"action\": \"first\"}\n");
    // Leaves a complete index behind, which the tests compare their later scans against.
    scan();
  }

  // Besides failing, a scan may not print any warning. The fatal assertion only leaves this
  // helper, so the test itself goes on after it.
  void scan(std::vector<std::string> extra = {"--rescan-full"}) {
    const ProcessResult run = indexer(std::move(extra), {{"TZ", "UTC"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  }

  // rowid, path, idx and content of every row, by rowid.
  Rows rows_with_ids() const { return query_rows(database(), "SELECT rowid, path, idx, content FROM chunks ORDER BY rowid"); }
  // The path is put into the SQL text as it stands, so it must not contain a single quote.
  Rows rows_of(const std::string& path) const {
    return query_rows(database(), "SELECT idx, content FROM chunks WHERE path='" + path + "' ORDER BY idx");
  }
  // The texts of a segment's aggregate, which are those of its talent files in join order.
  Rows texts_of(const std::string& path) const {
    return query_rows(database(), "SELECT content FROM chunks WHERE path='" + path + "' ORDER BY idx");
  }
  // Works as the expected aggregate because notes.md sorts before sub/deep.md and the separator
  // between them yields no row.
  Rows talent_texts(const std::string& segment) const {
    Rows texts = texts_of(segment + "/talents/notes.md");
    const Rows deep = texts_of(segment + "/talents/sub/deep.md");
    texts.insert(texts.end(), deep.begin(), deep.end());
    return texts;
  }
  // The rows of `before` whose path is not in `changed`, which must be there unchanged.
  static Rows kept(const Rows& before, const std::set<std::string>& changed) {
    // Column 1 is the path in what `rows_with_ids` returns. Paths are compared whole, so naming a
    // segment does not cover its talent files, and each must be listed.
    Rows out;
    for (const auto& row : before) {
      if (!changed.contains(row[1])) out.push_back(row);
    }
    return out;
  }
  void expect_sound_index() const { tarnwick_test::expect_sound_index(database()); }
};

TEST_F(ChunkReplacement, ChangedFilesGetNewRowsAndEveryOtherRowKeepsItsRowid) {
  const Rows before = rows_with_ids();
  // The explicit later modification time marks the file as changed without depending on the clock.
  write("reflections/weekly/w1.md", "# Week one\n\nCalm.\n\nAppended later.\n", 1700000100);
  write(std::string("chronicle/") + kSegmentA + "/talents/notes.md", "# Notes\n\nOnly this now.\n", 1700000100);
  scan();

  // Each paragraph becomes a row that repeats its heading.
  EXPECT_EQ(rows_of("reflections/weekly/w1.md"),
            (Rows{{"0", "# Week one\n\nCalm."}, {"1", "# Week one\n\nAppended later."}}));
  EXPECT_EQ(rows_of(std::string(kSegmentA) + "/talents/notes.md"), (Rows{{"0", "# Notes\n\nOnly this now."}}));
  // The segment's aggregate is rebuilt from its talents.
  EXPECT_EQ(texts_of(kSegmentA), (Rows{{"# Notes\n\nOnly this now."}, {"# Deep\n\nNested talent."}}));
  // The segment's deep.md is left out on purpose: its own rows must keep their ids even though the
  // aggregate that includes its text is rebuilt.
  const std::set<std::string> changed = {"reflections/weekly/w1.md", std::string(kSegmentA) + "/talents/notes.md",
                                         kSegmentA};
  EXPECT_EQ(kept(rows_with_ids(), changed), kept(before, changed));
  expect_sound_index();
}

TEST_F(ChunkReplacement, AGrownFileKeepsTheLeadingRowsThatStillMatch) {
  const std::string grown = "reflections/weekly/w1.md";
  const std::string edited = "reflections/weekly/w2.md";
  // Grown once before the real test, so that there are two leading rows to keep rather than one.
  write(grown, "# Week one\n\nCalm.\n\nSecond.\n", 1700000050);
  scan();
  const auto ids_of = [&](const std::string& path) {
    return query_rows(database(), "SELECT rowid FROM chunks WHERE path='" + path + "' ORDER BY idx");
  };
  const Rows grown_ids = ids_of(grown);
  ASSERT_EQ(grown_ids.size(), 2u);
  // The highest id before the rescan. Anything above it was inserted by that rescan.
  const Rows top = query_rows(database(), "SELECT max(rowid) FROM chunks");
  // Another program edits a row in place: its rowid and path stay, its text does not.
  execute_sql(database(), "UPDATE chunks SET content='edited elsewhere' WHERE path='" + edited + "'");

  write(grown, "# Week one\n\nCalm.\n\nSecond.\n\nThird.\n", 1700000100);
  // The first paragraph is the same as when it was indexed, but the stored row no longer says so.
  // Keeping it on the strength of the file alone would leave the other program's text in the
  // index.
  write(edited, "# Week two\n\nBusy.\n\nMore.\n", 1700000100);
  scan();
  EXPECT_EQ(rows_of(grown), (Rows{{"0", "# Week one\n\nCalm."}, {"1", "# Week one\n\nSecond."},
                                  {"2", "# Week one\n\nThird."}}));
  EXPECT_EQ(rows_of(edited), (Rows{{"0", "# Week two\n\nBusy."}, {"1", "# Week two\n\nMore."}}));
  const Rows after = ids_of(grown);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], grown_ids[0]);
  EXPECT_EQ(after[1], grown_ids[1]);
  // Ids come back as text, and comparing them as strings would put "9" after "10".
  EXPECT_GT(std::stoll(after[2][0]), std::stoll(top[0][0]));
  // Row 0 of the edited file was replaced, not kept, since its stored text differed.
  EXPECT_GT(std::stoll(ids_of(edited)[0][0]), std::stoll(top[0][0]));

  // The same rows as a fresh index of the journal.
  const Rows kept_rows = chunks();
  // Rebuilding from nothing must give the same content, so keeping rows is purely a saving of
  // work.
  ASSERT_EQ(indexer({"--reset", "--rescan-full"}).exit_code, 0);
  EXPECT_EQ(chunks(), kept_rows);
  expect_sound_index();
}

TEST_F(ChunkReplacement, RowsOtherProgramsWroteAreCleanedWhenTheirFileChanges) {
  const std::string notes_b = std::string(kSegmentB) + "/talents/notes.md";
  // Taken before the stray rows go in, as the state that the single-file rescan must bring back.
  const Rows log_rows = rows_of("config/actions/log.jsonl");
  // One stray each for a file about to change, an aggregate about to be rebuilt and a file that
  // stays as it is, all numbered past the real rows.
  execute_sql(database(),
              "INSERT INTO chunks(content, path, idx) VALUES ('stray', 'reflections/weekly/w2.md', 7), "
              "('stray aggregate', '" + std::string(kSegmentB) + "', 9), ('stray log', 'config/actions/log.jsonl', 3)");
  // Taken after the insert, so the stray log row is among those that must survive the scan.
  const Rows before = rows_with_ids();

  write("reflections/weekly/w2.md", "# Week two\n\nBusier.\n", 1700000100);
  write("chronicle/" + notes_b, "# Notes\n\nRewritten.\n", 1700000100);
  scan();
  EXPECT_EQ(rows_of("reflections/weekly/w2.md"), (Rows{{"0", "# Week two\n\nBusier."}}));
  EXPECT_EQ(texts_of(kSegmentB), (Rows{{"# Notes\n\nRewritten."}, {"# Deep\n\nNested talent."}}));
  // The unchanged file keeps the stray row with the rest of its rows.
  const std::set<std::string> changed = {"reflections/weekly/w2.md", notes_b, kSegmentB};
  EXPECT_EQ(kept(rows_with_ids(), changed), kept(before, changed));

  // A single file's rescan cleans its stray rows too.
  ASSERT_EQ(indexer({"--rescan-file", "config/actions/log.jsonl"}).exit_code, 0);
  EXPECT_EQ(rows_of("config/actions/log.jsonl"), log_rows);
  expect_sound_index();
}

TEST_F(ChunkReplacement, AnIndexWithoutTheSideTableIsTakenOverWhole) {
  // As an index written before the side table existed, or by another program.
  execute_sql(database(), "DROP TABLE chunk_ranges");
  // One plain file and one talent change while segment A stays untouched, so both replaced and
  // unchanged paths are checked without the table.
  write("reflections/weekly/w1.md", "# Week one\n\nChanged.\n", 1700000100);
  write(std::string("chronicle/") + kSegmentB + "/talents/notes.md", "# Notes\n\nChanged.\n", 1700000100);
  scan();
  EXPECT_EQ(rows_of("reflections/weekly/w1.md"), (Rows{{"0", "# Week one\n\nChanged."}}));
  EXPECT_EQ(texts_of(kSegmentB), talent_texts(kSegmentB));
  EXPECT_EQ(texts_of(kSegmentA), talent_texts(kSegmentA));
  // Exactly one row shows that the old text was removed and not left beside the new one.
  EXPECT_EQ(query_rows(database(), "SELECT count(*) FROM chunks WHERE path LIKE '%w1.md'"), (Rows{{"1"}}));
  expect_sound_index();
}

TEST_F(ChunkReplacement, VanishedFilesLeaveNoRowsAndResetLeavesNoSideTable) {
  ASSERT_EQ(std::remove((journal() + "/reflections/weekly/w2.md").c_str()), 0);
  ASSERT_EQ(std::remove((journal() + "/chronicle/" + kSegmentA + "/talents/sub/deep.md").c_str()), 0);
  scan();
  EXPECT_EQ(rows_of("reflections/weekly/w2.md"), Rows{});
  // With deep.md gone, the aggregate shrinks to the texts of the one talent left.
  EXPECT_EQ(texts_of(kSegmentA), texts_of(std::string(kSegmentA) + "/talents/notes.md"));
  expect_sound_index();

  const char* side_table = "SELECT count(*) FROM sqlite_master WHERE name='chunk_ranges'";
  EXPECT_EQ(query_rows(database(), side_table), (Rows{{"1"}}));
  // A reset without a rescan, so nothing creates the table again before it is looked for.
  ASSERT_EQ(indexer({"--reset"}).exit_code, 0);
  EXPECT_EQ(query_rows(database(), side_table), (Rows{{"0"}}));
}

}  // namespace
