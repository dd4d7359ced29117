// A journal file the indexer cannot hold in memory: the real binary, its large allocations
// made to fail, passes the file over with a warning naming it, indexes every other file and
// exits 0; the file's rows are not written, so the next scan tries it again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "indexer_fixture.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr const char* kSmallSegment = "chronicle/20240115/default/120000_300";
constexpr const char* kLargeDocuments = "chronicle/20240115/default/130000_300/talents/documents.json";
constexpr const char* kLargeRel = "20240115/default/130000_300/talents/documents.json";
constexpr const char* kLongNote = "chronicle/20240115/talents/long.md";
constexpr const char* kLongNoteRel = "20240115/talents/long.md";

class FilesBeyondMemory : public tarnwick_test::IndexerJournalTest {
 protected:
  // Two people, a small documents file that pairs them and a talent note, in an earlier segment.
  void write_journal() {
    write("entities/ann_lee/entity.json", R"({"name": "Ann Lee"})");
    write("entities/bob_stone/entity.json", R"({"name": "Bob Stone"})");
    write(std::string(kSmallSegment) + "/talents/documents.json",
          R"({"parties": [{"name": "Bob Stone"}, {"name": "Ann Lee"}]})");
    write(std::string(kSmallSegment) + "/talents/notes.md", "# Notes\n\nAnn met Bob.\n");
  }

  // A documents file of `bytes` naming the same two people over and over: ordinary content,
  // only larger than the allocations the run is allowed.
  void write_large_documents(std::size_t bytes) {
    std::string text = R"({"parties": [{"name": "Ann Lee"}, {"name": "Bob Stone"})";
    while (text.size() < bytes) text += R"(, {"name": "Ann Lee"})";
    text += "]}";
    write(kLargeDocuments, text);
  }

  // A note of one paragraph of `bytes`, in lines short enough to be kept: the file is read, but
  // the markdown parser's copy of the paragraph outgrows the allocations allowed.
  void write_long_note(std::size_t bytes) {
    std::string line;
    for (int i = 0; i < 399; ++i) line += "word ";
    line += "end\n";
    std::string text = "# Long\n\n";
    while (text.size() + line.size() < bytes) text += line;
    write(kLongNote, text);
  }

  // `indexer --rescan-full`, with every allocation above `fail_above` bytes failing when given.
  tarnwick_test::ProcessResult scan(std::size_t fail_above = 0) {
    tarnwick_test::ProcessSpec launch;
    launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
    launch.env["TZ"] = "UTC";
    if (fail_above != 0) {
      launch.env["LD_PRELOAD"] = TARNWICK_FAILING_ALLOCATIONS;
      launch.env["TARNWICK_FAIL_ALLOCATIONS_ABOVE"] = std::to_string(fail_above);
    }
    launch.time_limit = 120s;
    return tarnwick_test::run_tarnwick(launch);
  }

  Rows rows_of(const char* table, const std::string& rel) const {
    return query_rows(database(), std::string("SELECT count(*) FROM ") + table + " WHERE path='" + rel + "'");
  }
};

// The documents file is read whole for its chunks and again for its edges; each read fails on
// its allocation, each is one warning. The note is read, and its parse runs out. The run goes
// on to the other files.
TEST_F(FilesBeyondMemory, AFileThatCannotBeHeldIsAWarningAndTheOthersAreIndexed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers bring their own allocator, which a preloaded one cannot stand in for";
#endif
  write_journal();
  write_large_documents(48 * kMiB);
  write_long_note(24 * kMiB);
  const auto run = scan(32 * kMiB);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string chunk_warning =
      std::string("content read failed for ") + kLargeRel + ": the file cannot be held in memory\n";
  const std::string edge_warning =
      std::string("Skipping edge extraction for ") + kLargeRel + ": the file cannot be held in memory\n";
  EXPECT_NE(run.err.find(chunk_warning), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(edge_warning), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::string("content read failed for ") + kLongNoteRel + ": the file cannot be held in memory\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(rows_of("chunks", kLongNoteRel), (Rows{{"0"}}));
  EXPECT_EQ(rows_of("files", kLongNoteRel), (Rows{{"0"}}));

  EXPECT_EQ(rows_of("chunks", kLargeRel), (Rows{{"0"}}));
  EXPECT_EQ(rows_of("files", kLargeRel), (Rows{{"0"}}));
  EXPECT_EQ(rows_of("edges", kLargeRel), (Rows{{"0"}}));
  EXPECT_EQ(rows_of("edge_files", kLargeRel), (Rows{{"0"}}));
  EXPECT_EQ(query_rows(database(), "SELECT path, kind, src, dst FROM edges ORDER BY path"),
            (Rows{{"20240115/default/120000_300/talents/documents.json", "party-of", "ann_lee", "bob_stone"}}));
  EXPECT_EQ(rows_of("chunks", "20240115/default/120000_300/talents/notes.md"), (Rows{{"1"}}));
  tarnwick_test::expect_sound_index(database());

  // With its memory back, the next scan indexes the file it passed over.
  const auto again = scan();
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err.find("cannot be held in memory"), std::string::npos) << again.err;
  EXPECT_NE(rows_of("chunks", kLargeRel), (Rows{{"0"}}));
  EXPECT_NE(rows_of("chunks", kLongNoteRel), (Rows{{"0"}}));
  EXPECT_EQ(rows_of("edges", kLargeRel), (Rows{{"1"}}));
}

}  // namespace
