// JSON-lines files of any size: read and rendered record by record inside their transaction,
// an over-long line passed over with one warning, a killed index leaving no partial rows, and
// the rows of a fresh index equal, rowids included, to the ones kept in the fixtures.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "indexer_fixture.h"
#include "support/live_process.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::Rows;

constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

// An import's header record and `count` highlights of about 200 bytes each.
std::string kindle_import(int count, int first = 0) {
  std::string text = R"({"import": {"source": "kindle"}, "entry_count": )" + std::to_string(count) + "}\n";
  for (int i = first; i < first + count; ++i) {
    text += R"({"type": "highlight", "book_title": "Book )" + std::to_string(i % 97) +
            R"(", "author": "Author", "page": )" + std::to_string(i) +
            R"(, "content": "Highlight number )" + std::to_string(i) +
            R"( of a long reading history, with enough words to look like a real passage of a book."})" + "\n";
  }
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StreamedFiles : public tarnwick_test::IndexerJournalTest {
 protected:
  static constexpr const char* kImport = "chronicle/20240301/import.kindle/imported.jsonl";
  static constexpr const char* kImportRel = "20240301/import.kindle/imported.jsonl";

  Rows rows_of(const std::string& rel) const {
    return tarnwick_test::query_rows(database(), "SELECT rowid, content, agent, idx FROM chunks WHERE path='" + rel +
                                                     "' ORDER BY idx");
  }
  std::string count_of(const std::string& rel) const {
    return tarnwick_test::query_rows(database(), "SELECT count(*) FROM chunks WHERE path='" + rel + "'")[0][0];
  }
};

TEST_F(StreamedFiles, AnOverLongLineInTheMiddleIsPassedOverWithOneWarning) {
  // A file far above the size rendered ahead, so it is streamed, and one in memory.
  std::string text = kindle_import(20000);
  const std::size_t middle = text.find('\n', text.size() / 2) + 1;
  text.insert(middle, R"({"type": "note", "title": ")" + std::string(kMaxLineBytes, 'x') + "\"}\n");
  write(kImport, text);
  const auto run = indexer({"--rescan-full"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const auto long_line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(middle), '\n') + 1;
  const std::string warning = "warning: line " + std::to_string(long_line) + " of " + kImportRel +
                              " skipped: longer than " + std::to_string(kMaxLineBytes) + " bytes\n";
  EXPECT_EQ(run.err, warning);
  const Rows rows = rows_of(kImportRel);
  ASSERT_EQ(rows.size(), 20000u);  // every entry but the over-long one
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i][3], std::to_string(i));
    ASSERT_EQ(rows[i][2], "import.kindle");
    ASSERT_TRUE(rows[i][1].starts_with("## Book " + std::to_string(i % 97) + " by Author")) << rows[i][1];
  }
  EXPECT_EQ(files(), (Rows{{kImportRel, "1700000000"}}));
  tarnwick_test::expect_sound_index(database());
}

TEST_F(StreamedFiles, AnOverLongHeaderIsStillTheHeader) {
  // The header line cannot be read, so the import's source is unknown; the first entry stays
  // an entry, and a header at the bound with a "\r\n" ending is read as one.
  const std::string entries = kindle_import(20000).substr(kindle_import(0).size());
  const std::string padded_header = R"({"import": {"source": "kindle"}, "pad": ")";
  const std::string at_bound = padded_header + std::string(kMaxLineBytes - padded_header.size() - 2, 'p') + "\"}";
  ASSERT_EQ(at_bound.size(), kMaxLineBytes);
  const struct {
    std::string header;
    std::string agent;
    std::string err;
  } cases[] = {
      {at_bound + "x\n", "import.unknown",
       std::string("warning: line 1 of ") + kImportRel + " skipped: longer than " + std::to_string(kMaxLineBytes) +
           " bytes; it holds the import's header, so its entries are filed under import.unknown\n"},
      {at_bound + "\r\n", "import.kindle", ""},
  };
  long mtime = 1700000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    write(kImport, c.header + entries, mtime++);
    const auto run = indexer({"--rescan-full"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    const Rows rows = rows_of(kImportRel);
    ASSERT_EQ(rows.size(), 20000u);
    EXPECT_TRUE(rows[0][1].starts_with("## Book 0 by Author")) << rows[0][1];
    EXPECT_EQ(rows[0][2], c.agent);
    EXPECT_EQ(rows[19999][2], c.agent);
  }
}

TEST_F(StreamedFiles, AChangedStreamedFileKeepsTheRowsOfItsUnchangedRecords) {
  constexpr int kEntries = 22000;  // about 4.6 MB: streamed
  write(kImport, kindle_import(kEntries));
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  const Rows before = rows_of(kImportRel);
  ASSERT_EQ(before.size(), std::size_t{kEntries});

  // Records appended: the stored rows stay where they are, the new ones follow.
  write(kImport, kindle_import(kEntries) + kindle_import(10, kEntries).substr(kindle_import(0).size()), 1700000100);
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  const Rows grown = rows_of(kImportRel);
  ASSERT_EQ(grown.size(), std::size_t{kEntries} + 10);
  EXPECT_EQ(Rows(grown.begin(), grown.begin() + kEntries), before);

  // A record changed in the middle: the rows before it keep their rowids, the rest are new.
  std::string changed = kindle_import(kEntries);
  changed.replace(changed.find("Highlight number 11000 "), 23, "Changed highlight 11000 ");
  write(kImport, changed, 1700000200);
  ASSERT_EQ(indexer({"--rescan-file", kImportRel}).exit_code, 0);
  const Rows after = rows_of(kImportRel);
  ASSERT_EQ(after.size(), std::size_t{kEntries});
  EXPECT_EQ(Rows(after.begin(), after.begin() + 11000), Rows(before.begin(), before.begin() + 11000));
  EXPECT_TRUE(after[11000][1].find("Changed highlight 11000") != std::string::npos);
  tarnwick_test::expect_sound_index(database());

  // Shrunk to its header: no rows left.
  write(kImport, kindle_import(0), 1700000300);
  ASSERT_EQ(indexer({"--rescan-full"}).exit_code, 0);
  EXPECT_EQ(count_of(kImportRel), "0");
  tarnwick_test::expect_sound_index(database());
}

TEST_F(StreamedFiles, AnIndexKilledInsideALargeFileLeavesNoneOfItsRows) {
  constexpr int kEntries = 60000;
  write("chronicle/20240301/talents/flow.md", "# Flow\n\nA small file before the large one.\n");
  write(kImport, kindle_import(kEntries));
  tarnwick_test::ProcessSpec launch;
  launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
  launch.env["TZ"] = "UTC";
  auto process = tarnwick_test::start_tarnwick(launch);
  // The write-ahead log grows while the large file's one transaction writes its rows: once
  // it holds a few megabytes of them (of some 40), the file is half written.
  const std::string wal = database() + "-wal";
  bool inside = false;
  while (!process->wait_exit(1ms)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(wal, ec);
    if (!ec && size > 4u * 1024 * 1024) {
      process->signal(SIGKILL);
      inside = true;
      break;
    }
  }
  process->wait_exit(60s);
  ASSERT_TRUE(inside) << "the index ended before it was inside the large file";
  EXPECT_EQ(count_of(kImportRel), "0");
  EXPECT_EQ(tarnwick_test::query_rows(database(), "SELECT count(*) FROM files WHERE path='" + std::string(kImportRel) + "'"),
            (Rows{{"0"}}));
  tarnwick_test::expect_sound_index(database());

  const auto run = indexer({"--rescan-full"}, {{"TZ", "UTC"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(count_of(kImportRel), std::to_string(kEntries));
  tarnwick_test::expect_sound_index(database());
}

// A fresh index of the bundled sample journal, with every file's time fixed, has the rows kept
// in the fixture: every table, the full-text index's own included, rowids included.
TEST_F(StreamedFiles, TheSampleJournalsRowsEqualTheKeptOnes) {
  namespace fs = std::filesystem;
  fs::copy(TARNWICK_SAMPLE_JOURNAL, journal(), fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(journal())) set_mtime(entry.path(), 1700000000);
  set_mtime(journal(), 1700000000);
  const auto run = indexer({"--rescan-full"}, {{"TZ", "UTC"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(tarnwick_test::dump_every_table(database()), read_file(std::string(TARNWICK_STORE_FIXTURES) + "/sample_index.txt"));
}

}  // namespace
