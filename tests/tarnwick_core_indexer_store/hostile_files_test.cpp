// Hostile files where journal files should be: FIFOs, devices, nesting without end. Every run
// of the real binary must end within its time limit and memory bound, report the file the way
// the scan reports any unreadable file, and leave a sound index.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "indexer_fixture.h"
#include "support/live_process.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::query_rows;
using tarnwick_test::Rows;

constexpr std::size_t kMemoryLimitMb = 1024;  // the child is stopped here
// The sanitizer build alone takes about 220 MB of this; a runaway read would go to the limit.
constexpr long kMemoryBoundKb = 448 * 1024;   // and must stay well below it
constexpr auto kTimeLimit = 120s;

constexpr const char* kSegment = "chronicle/20240115/default/120000_300";
constexpr const char* kDocuments = "chronicle/20240115/default/120000_300/talents/documents.json";
// 2024-01-15 12:00 UTC: the segment's start when the journal's zone falls back to UTC.
constexpr const char* kSegmentStartUtc = "1705320000000";

enum class Hostile { Fifo, DevZero, DeepObject, DeepArray };

std::string nested_object(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

class HostileFiles : public tarnwick_test::IndexerJournalTest {
 public:
  std::string path(const std::string& rel) const { return journal() + "/" + rel; }

  // Replaces the journal file `rel` with a FIFO nobody writes to, a link to /dev/zero, or a
  // JSON value nested 100,000 levels deep.
  void plant(const std::string& rel, Hostile kind) {
    const std::string file = path(rel);
    std::remove(file.c_str());
    switch (kind) {
      case Hostile::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file; break;
      case Hostile::DevZero: ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0) << file; break;
      case Hostile::DeepObject: write(rel, nested_object(100000)); break;
      case Hostile::DeepArray: write(rel, std::string(100000, '[') + std::string(100000, ']') + "\n"); break;
    }
  }

  // Two people and files that name them, so the edge phase resolves names and needs the
  // journal's zone; a segment with a talent file, so the scan looks up its stream.
  void write_people() {
    write("entities/ann_lee/entity.json", R"({"name": "Ann Lee", "type": "Person"})");
    write("entities/bob_stone/entity.json", R"({"name": "Bob Stone", "type": "Person"})");
    write("facets/work/entities/ann_lee/entity.json", "{}");
    write("facets/work/entities/bob_stone/entity.json", "{}");
    write("facets/work/events/20240115.jsonl",
          R"({"title": "Dinner", "start": "09:30", "participants": ["Ann Lee", "Bob Stone"]})"
          "\n");
    write(kDocuments, R"({"parties": [{"name": "Bob Stone"}, {"name": "Ann Lee"}]})");
    write(std::string(kSegment) + "/talents/notes.md", "# Notes\n\nAnn met Bob.\n");
    write(std::string(kSegment) + "/stream.json", R"({"stream": "default"})");
    write("config/journal.json", R"({"identity": {"timezone": "America/New_York"}})");
  }

  // Files read before the swapped ones, so a swap lands between discovery and the read.
  void write_fillers() {
    for (int i = 0; i < 200; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "chronicle/20240101/talents/f%03d.md", i);
      write(name, "# Filler\n\nsome text\n");
    }
    write("reflections/weekly/late.md", "# Late\n\nread last\n");
    write("config/actions/late.jsonl", R"({"action": "late"})" "\n");
  }

  struct Run {
    int exit_code = -2;
    std::string err;
    long peak_rss_kb = 0;
  };

  // `indexer --rescan-full`. With `swapped`, that file is replaced once discovery has listed
  // its directory (the indexer is stopped meanwhile), so the scan meets it only when it reads it.
  Run run_indexer(const std::string& swapped = "", Hostile swapped_by = Hostile::Fifo) {
    int watch = -1;
    if (!swapped.empty()) {
      watch = ::inotify_init1(IN_CLOEXEC);
      const std::string dir = path(swapped.substr(0, swapped.rfind('/')));
      EXPECT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CLOSE_NOWRITE), 0);
    }
    tarnwick_test::ProcessSpec launch;
    launch.args = {"indexer", "--journal", journal(), "--rescan-full"};
    launch.env["TZ"] = "UTC";
    launch.memory_limit_mb = kMemoryLimitMb;
    auto process = tarnwick_test::start_tarnwick(launch);
    if (watch >= 0) {
      pollfd listed{watch, POLLIN, 0};
      EXPECT_EQ(::poll(&listed, 1, 60000), 1) << "discovery never listed the directory of " << swapped;
      process->signal(SIGSTOP);
      plant(swapped, swapped_by);
      process->signal(SIGCONT);
      ::close(watch);
    }
    Run run;
    const auto code = process->wait_exit(kTimeLimit);
    EXPECT_TRUE(code.has_value()) << "the indexer did not finish in time";
    run.exit_code = code.value_or(-2);
    run.err = process->err();
    run.peak_rss_kb = process->peak_rss_kb();
    return run;
  }

  void expect_sound_index() const { tarnwick_test::expect_sound_index(database()); }
};

struct HostileCase {
  const char* name;
  std::string planted;  // replaced before the run
  std::string swapped;  // replaced after discovery
  Hostile kind;
  // The stderr line the case must produce (the journal's path in front of `{journal}`), or none.
  std::string warning;
  bool zone_falls_back = false;  // the documents edge then starts at the segment's UTC time
};

const std::string kMarkerWarning =
    "warning: stream marker read failed for {journal}/chronicle/20240115/default/120000_300/stream.json: "
    "not a regular file\n";

const HostileCase kCases[] = {
    {"stream marker is a FIFO", std::string(kSegment) + "/stream.json", "", Hostile::Fifo, kMarkerWarning},
    {"stream marker links to /dev/zero", std::string(kSegment) + "/stream.json", "", Hostile::DevZero, kMarkerWarning},
    {"journal configuration is a FIFO", "config/journal.json", "", Hostile::Fifo, "", true},
    {"journal configuration links to /dev/zero", "config/journal.json", "", Hostile::DevZero, "", true},
    {"journal configuration nested deep", "config/journal.json", "", Hostile::DeepObject, "", true},
    {"markdown file becomes a FIFO", "", "reflections/weekly/late.md", Hostile::Fifo,
     "warning: content read failed for reflections/weekly/late.md: not a regular file\n"},
    {"markdown file becomes /dev/zero", "", "reflections/weekly/late.md", Hostile::DevZero,
     "warning: content read failed for reflections/weekly/late.md: not a regular file\n"},
    {"JSON-lines file becomes a FIFO", "", "config/actions/late.jsonl", Hostile::Fifo,
     "warning: content read failed for config/actions/late.jsonl: not a regular file\n"},
    {"JSON-lines file becomes /dev/zero", "", "config/actions/late.jsonl", Hostile::DevZero,
     "warning: content read failed for config/actions/late.jsonl: not a regular file\n"},
    {"journal entity nested deep", "entities/ann_lee/entity.json", "", Hostile::DeepObject, ""},
    {"facet entity nested deep", "facets/work/entities/bob_stone/entity.json", "", Hostile::DeepObject, ""},
    {"JSON-lines edge source nested deep", "facets/work/events/20240115.jsonl", "", Hostile::DeepArray, ""},
    {"JSON edge source nested deep", kDocuments, "", Hostile::DeepObject,
     "warning: Skipping edge extraction for 20240115/default/120000_300/talents/documents.json: edge source JSON "
     "parse failed for {journal}/chronicle/20240115/default/120000_300/talents/documents.json: nesting exceeds 128 "
     "levels\n"},
};

std::string with_journal(std::string text, const std::string& journal) {
  const std::string slot = "{journal}";
  for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot, at + journal.size())) {
    text.replace(at, slot.size(), journal);
  }
  return text;
}

TEST_F(HostileFiles, EndPromptlyWithTheUsualWarningAndASoundIndex) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the healthy journal and a fresh index.
    write_people();
    write_fillers();
    std::remove(database().c_str());
    std::remove((database() + "-wal").c_str());
    std::remove((database() + "-shm").c_str());
    if (!c.planted.empty()) plant(c.planted, c.kind);

    const Run run = run_indexer(c.swapped, c.kind);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.peak_rss_kb, kMemoryBoundKb);
    if (!c.warning.empty()) {
      EXPECT_NE(run.err.find(with_journal(c.warning, journal())), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find("database is locked"), std::string::npos) << run.err;
    expect_sound_index();
    if (c.zone_falls_back) {
      EXPECT_EQ(query_rows(database(), std::string("SELECT DISTINCT ts FROM edges WHERE path LIKE '%documents.json'")),
                (Rows{{kSegmentStartUtc}}));
    }
    for (const std::string& rel : {c.planted, c.swapped}) {
      if (!rel.empty()) std::remove(path(rel).c_str());
    }
  }
}

}  // namespace
