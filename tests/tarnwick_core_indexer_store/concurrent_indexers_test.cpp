// Indexers started together on one journal: one waits for the other, they leave exactly the
// rows one indexer leaves, and none gives up on a file because the other held the database.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "indexer_fixture.h"
#include "support/live_process.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

// Several real indexer processes are started on one journal while a second journal with the same
// files is indexed by a single process. The finished tables of both must be equal, and no process
// may fail. One workload is thousands of small files, scanned first from nothing and then after a
// partial change; the other is a few large files that keep an indexer busy long enough for the
// next to find it at work. The same writer functions fill both journals, so any difference in rows
// comes from running together.
class ConcurrentIndexers : public tarnwick_test::IndexerJournalTest {
 public:
  // Takes a full path because the same tree is written below two roots. The path must lie inside
  // the temporary directory, whose prefix and slash are cut off to get the relative name.
  void write_at(const std::string& absolute, const std::string& content, long mtime) {
    const std::string rel = absolute.substr(dir_.path().size() + 1);
    const std::string path = dir_.write(rel, content);
    set_mtime(path, mtime);
  }

  // 40 days × 2 streams × 25 segments × 5 files: 10,000 files, with segment aggregates.
  void write_journal(const std::string& root, bool changed) {
    int n = 0;
    for (int day = 0; day < 40; ++day) {
      for (const char* stream : {"default", "phone"}) {
        for (int segment = 0; segment < 25; ++segment) {
          // Months are counted as 28 days, so every date is valid: day 27 is January 28, day 28 is
          // February 1 and day 39 is February 12. Segments start two minutes apart, from 120000 to
          // 124800.
          char dir[96];
          std::snprintf(dir, sizeof dir, "%s/chronicle/2024%02d%02d/%s/12%02d00_300", root.c_str(), 1 + day / 28,
                        1 + day % 28, stream, segment * 2);
          const std::string base = dir;
          // The running number makes each a.md different, so rows stored under the wrong segment
          // would show up in the comparison.
          const std::string note = "Segment " + std::to_string(n++) + " of " + stream + ".\n";
          // Every seventh segment changes: a paragraph appended, a later modification time.
          const bool touched = changed && segment % 7 == 0;
          // The remaining files are written again with the same bytes and the same time, so to the
          // indexer they look unchanged.
          const long mtime = touched ? 1700001000 : 1700000000;
          write_at(base + "/talents/a.md", "# A\n\n" + note + (touched ? "\nAppended later.\n" : ""), mtime);
          write_at(base + "/talents/b.md", "# B\n\nSecond talent.\n", 1700000000);
          write_at(base + "/talents/sub/c.md", "# C\n\nNested talent.\n", 1700000000);
          write_at(base + "/browser_tabs.jsonl",
                   R"({"title": "Page )" + std::to_string(segment) + R"(", "url": "https://example.invalid/"})" "\n",
                   1700000000);
          write_at(base + "/talents/sense.json", R"({"summary": "sensed )" + std::string(stream) + R"("})", 1700000000);
        }
      }
    }
  }

 protected:
  std::string reference_journal() const { return dir_ / "reference"; }

  // `count` indexers started together on the journal; each must succeed without a lock warning.
  void run_together(int count) {
    std::vector<std::unique_ptr<tarnwick_test::LiveProcess>> runs;
    // All processes are started before the first is waited for. Waiting inside this loop would run
    // them one after another and test nothing.
    for (int i = 0; i < count; ++i) {
      tarnwick_test::ProcessSpec launch;
      launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
      launch.env["TZ"] = "UTC";
      runs.push_back(tarnwick_test::start_tarnwick(launch));
    }
    for (auto& run : runs) {
      const auto code = run->wait_exit(900s);
      // Not fatal, so the other processes are still waited for and checked after one fails.
      EXPECT_EQ(code, 0) << run->err();
      EXPECT_EQ(run->err().find("database is locked"), std::string::npos) << run->err();
    }
  }

  // The reference journal and its index are kept between calls, so the call with `changed` set
  // measures a single indexer's incremental scan, not a fresh one.
  Rows reference_rows(bool changed) {
    write_journal(reference_journal(), changed);
    const auto run = tarnwick_test::run_binary({"indexer", "--journal", reference_journal(), "--rescan-full"}, "",
                                               {{"TZ", "UTC"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return tarnwick_test::all_index_rows(reference_journal() + "/indexer/journal.sqlite");
  }

  void expect_sound_index() const { tarnwick_test::expect_sound_index(database()); }

  // Two imports large enough to be streamed inside their transactions, and edge sources of a
  // few megabytes: files that take a while to write.
  void write_large_journal(const std::string& root) {
    for (const char* day : {"20240301", "20240302"}) {
      std::string text = R"({"import": {"source": "kindle"}})" "\n";
      // Two imports of 30,000 highlights each, which is where the 60,000 rows expected by the test
      // come from.
      for (int i = 0; i < 30000; ++i) {
        text += R"({"type": "highlight", "book_title": "Book )" + std::to_string(i % 97) + R"(", "page": )" +
                std::to_string(i) + R"(, "content": "Highlight )" + std::to_string(i) + R"( of a long history."})" "\n";
      }
      write_at(root + "/chronicle/" + day + "/import.kindle/imported.jsonl", text, 1700000000);
    }
    for (const char* name : {"Ann Lee", "Bob Stone", "Cy Young"}) {
      std::string id(name);
      // The id is the first name in small letters: "Ann Lee" gives `ann`.
      id = id.substr(0, id.find(' '));
      // `std::tolower` is undefined for negative values, hence the cast to unsigned char first.
      for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      write_at(root + "/entities/" + id + "/entity.json", R"({"name": ")" + std::string(name) + R"("})", 1700000000);
    }
    std::string screen;
    // 20,000 conversations spread over 50 threads, each an exchange between two of the entities
    // written above, so the file yields edges.
    for (int i = 0; i < 20000; ++i) {
      screen += R"({"content": {"messaging": {"view": "conversation", "app": "S", "thread": "T)" + std::to_string(i % 50) +
                R"(", "messages": [{"sender": "Ann Lee", "timestamp": )" + std::to_string(i) +
                R"(, "text": "hello"}, {"sender": "Bob Stone", "timestamp": )" + std::to_string(i + 1) +
                R"(, "text": "hi"}]}}})" "\n";
    }
    write_at(root + "/chronicle/20240301/default/120000_300/screen.jsonl", screen, 1700000000);
  }
};

TEST_F(ConcurrentIndexers, LeaveTheRowsOfOneIndexer) {
  write_journal(journal(), false);
  const Rows cold = reference_rows(false);
  // Guards against comparing two empty or nearly empty indexes.
  ASSERT_GT(cold.size(), 10000u);

  run_together(2);
  EXPECT_EQ(tarnwick_test::all_index_rows(database()), cold);
  expect_sound_index();

  // Overwrites the journal that is already indexed, so the three processes compete over replacing
  // rows rather than only inserting them.
  write_journal(journal(), true);
  const Rows changed = reference_rows(true);
  run_together(3);
  EXPECT_EQ(tarnwick_test::all_index_rows(database()), changed);
  expect_sound_index();
}

TEST_F(ConcurrentIndexers, TheSecondWaitsForTheFirst) {
  write_large_journal(journal());
  write_large_journal(reference_journal());
  const auto reference = tarnwick_test::run_binary({"indexer", "--journal", reference_journal(), "--rescan-full"}, "",
                                                   {{"TZ", "UTC"}});
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  // A lone indexer prints nothing here, so any output in the concurrent run comes from there being
  // two.
  ASSERT_EQ(reference.err, "");
  const Rows single = tarnwick_test::all_index_rows(reference_journal() + "/indexer/journal.sqlite");
  ASSERT_GT(single.size(), 60000u);

  std::vector<std::unique_ptr<tarnwick_test::LiveProcess>> runs;
  for (int i = 0; i < 2; ++i) {
    tarnwick_test::ProcessSpec launch;
    launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
    launch.env["TZ"] = "UTC";
    runs.push_back(tarnwick_test::start_tarnwick(launch));
  }
  for (auto& run : runs) ASSERT_EQ(run->wait_exit(900s), 0) << run->err();
  // One of them waited, and said so once. It ran after the other had finished: it found every
  // file already indexed, so its full scan indexed no edge and gave the hint that says so.
  const std::string waiting = "indexer waiting for another indexer of this journal to finish\n";
  // Which process gets in first is not fixed, so the roles are taken from the output. If neither
  // waited, the waiter's check below fails; if both did, the other's does.
  const bool first_waited = runs[0]->err() == waiting;
  const auto& waiter = runs[first_waited ? 0 : 1];
  const auto& other = runs[first_waited ? 1 : 0];
  EXPECT_EQ(waiter->err(), waiting);
  EXPECT_TRUE(waiter->out().starts_with("Zero edges indexed")) << waiter->out();
  EXPECT_EQ(other->err(), "");
  // The one that did the work indexed edges, so it has no hint to print.
  EXPECT_EQ(other->out(), "");
  EXPECT_EQ(tarnwick_test::all_index_rows(database()), single);
  expect_sound_index();
}

}  // namespace
