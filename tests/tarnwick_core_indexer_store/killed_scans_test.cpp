// Indexers killed with SIGKILL at seeded random moments of a cold and of an incremental scan:
// the next scan completes what they began, and the index equals a clean index of the same
// journal, row for row, and passes every integrity check.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "indexer_fixture.h"
#include "support/live_process.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::Rows;

class KilledScans : public tarnwick_test::IndexerJournalTest {
 protected:
  std::string reference() const { return dir_ / "reference"; }
  static std::string database_of(const std::string& journal) { return journal + "/indexer/journal.sqlite"; }

  // 30 segments of talents, browser and sense files, and weekly notes: about 200 files.
  void write_journal(const std::string& name, bool changed) {
    for (int segment = 0; segment < 30; ++segment) {
      char dir[96];
      std::snprintf(dir, sizeof dir, "%s/chronicle/20240115/default/%02d0000_300", name.c_str(), segment % 24);
      if (segment >= 24) {
        std::snprintf(dir, sizeof dir, "%s/chronicle/20240116/phone/%02d3000_300", name.c_str(), segment - 24);
      }
      const bool touched = changed && segment % 4 == 0;
      const long mtime = touched ? 1700000500 : 1700000000;
      const std::string base = dir;
      put(base + "/talents/a.md", "# A\n\nSegment " + std::to_string(segment) + (touched ? "\n\nAppended.\n" : "\n"),
          mtime);
      put(base + "/talents/sub/b.md", "# B\n\nNested.\n", 1700000000);
      put(base + "/browser_tabs.jsonl", "{\"title\": \"Tab " + std::to_string(segment) + "\"}\n", 1700000000);
      put(base + "/talents/sense.json", "{\"summary\": \"sensed\"}", 1700000000);
    }
    for (int week = 0; week < 40; ++week) {
      const bool touched = changed && week % 5 == 0;
      put(name + "/reflections/weekly/w" + std::to_string(week) + ".md",
          "# Week\n\nNotes " + std::to_string(week) + (touched ? "\n\nMore.\n" : "\n"), touched ? 1700000500 : 1700000000);
    }
  }

  void put(const std::string& absolute, const std::string& content, long mtime) {
    set_mtime(dir_.write(absolute.substr(dir_.path().size() + 1), content), mtime);
  }

  // A full scan to completion; how long it took.
  std::chrono::milliseconds complete(const std::string& journal) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = tarnwick_test::run_binary({"indexer", "--journal", journal, "--rescan-full"}, "", {{"TZ", "UTC"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // A full scan killed `after` its start (or not at all, when it ends first).
  void kill_after(std::chrono::milliseconds after) {
    tarnwick_test::ProcessSpec launch;
    launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
    launch.env["TZ"] = "UTC";
    auto process = tarnwick_test::start_tarnwick(launch);
    std::this_thread::sleep_for(after);
    process->signal(SIGKILL);
    process->wait_exit(60s);
  }

  static void copy_database(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(to + suffix);
      if (fs::exists(from + suffix)) fs::copy_file(from + suffix, to + suffix);
    }
  }

  void expect_like_reference() {
    EXPECT_EQ(tarnwick_test::all_index_rows(database()), tarnwick_test::all_index_rows(database_of(reference())));
    tarnwick_test::expect_sound_index(database());
  }
};

TEST_F(KilledScans, TheNextScanCompletesAndTheIndexEqualsACleanOne) {
  write_journal(journal(), false);
  write_journal(reference(), false);
  const auto cold = complete(reference());
  std::mt19937 random(20240115);

  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto after = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, cold.count())(random));
    SCOPED_TRACE("cold scan killed after " + std::to_string(after.count()) + " ms");
    std::filesystem::remove_all(journal() + "/indexer");
    kill_after(after);
    complete(journal());
    expect_like_reference();
  }

  // The cold index, kept to start each incremental attempt from.
  const std::string cold_copy = dir_ / "cold.sqlite";
  copy_database(database(), cold_copy);
  write_journal(journal(), true);
  write_journal(reference(), true);
  const auto incremental = complete(reference());
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto after = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, incremental.count())(random));
    SCOPED_TRACE("incremental scan killed after " + std::to_string(after.count()) + " ms");
    copy_database(cold_copy, database());
    kill_after(after);
    complete(journal());
    expect_like_reference();
  }
}

}  // namespace
