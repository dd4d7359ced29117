// The indexer's lock end to end: the lock file only ever opened for reading, made only inside
// the index directory, never through a link, never a FIFO or device; and a journal another
// user can only read, or shares, as that user sees it. (That a rescan ending before the index
// is opened writes nothing is part of the indexer command's rescan-file outcomes.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "indexer_fixture.h"

namespace {

using namespace std::chrono_literals;
using tarnwick_test::ProcessResult;
using tarnwick_test::Rows;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kNobody = "65534";

class LockedIndex : public tarnwick_test::IndexerJournalTest {
 protected:
  std::string index_dir() const { return journal() + "/indexer"; }
  std::string lock_path() const { return index_dir() + "/indexer.lock"; }

  static bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  // The indexer run as an unprivileged user, with a generous bound on a hang.
  ProcessResult indexer_as_nobody(const std::vector<std::string>& args) const {
    tarnwick_test::ProcessSpec launch;
    launch.args = {"--reuid=" + std::string(kNobody), "--regid=" + std::string(kNobody), "--clear-groups",
                   tarnwick_test::tarnwick_binary(), "indexer", "--journal", journal()};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.time_limit = 300s;
    return tarnwick_test::run_process(kSetpriv, tarnwick_test::with_tarnwick_env(std::move(launch)));
  }

  // Running as another user needs root to become it; without root these tests skip.
  static bool can_run_as_another_user() { return ::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0; }

  // The test's directory and the journal in it readable by everyone (the files are already).
  void open_to_others() const {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(journal().c_str(), 0755), 0);
  }
};

// What lies at the lock's path when the index is first opened, whichever step opens it: only
// a regular file serves. Anything else fails the step with the file named; nothing is made
// through a link, a FIFO is never waited on, and no database is opened.
TEST_F(LockedIndex, OnlyARegularFileServesAsTheLock) {
  write("chronicle/20000101/talents/a.jsonl", "{\"v\":1}\n");
  const std::string outside = dir_ / "elsewhere.lock";
  using Make = void (*)(const std::string& path, const std::string& outside);
  const Make dangling_link = [](const std::string& p, const std::string& o) { ASSERT_EQ(::symlink(o.c_str(), p.c_str()), 0); };
  struct Case {
    const char* name;
    Make make;
    std::vector<std::string> args;
    std::string err;  // before the path
  };
  const Case cases[] = {
      {"a dangling link", dangling_link, {"--rescan"}, "indexer scan failed: lock file is a symbolic link: "},
      {"a dangling link", dangling_link, {"--rescan-full", "--reset"},
       "indexer reset failed: lock file is a symbolic link: "},
      {"a dangling link", dangling_link, {"--rebuild-edges", "--rescan"},
       "indexer edge rebuild failed: lock file is a symbolic link: "},
      {"a dangling link", dangling_link, {"--rescan-file", "20000101/talents/a.jsonl"},
       "indexer rescan-file failed: lock file is a symbolic link: "},
      {"a link to a device", [](const std::string& p, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
       {"--rescan"}, "indexer scan failed: lock file is a symbolic link: "},
      {"a FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       {"--rescan"}, "indexer scan failed: lock file is not a regular file: "},
      {"a directory", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
       {"--rescan"}, "indexer scan failed: lock file is not a regular file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.args.front());
    dir_.mkdir("journal/indexer");
    c.make(lock_path(), outside);
    tarnwick_test::ProcessSpec launch;
    launch.args = {"indexer", "--journal", journal()};
    launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
    launch.time_limit = 300s;  // a bound on a hang: a FIFO opened for the lock would wait for a writer
    const ProcessResult run = tarnwick_test::run_tarnwick(std::move(launch));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 75);
    EXPECT_EQ(run.err, c.err + lock_path() + "\n");
    EXPECT_FALSE(exists(outside));
    EXPECT_FALSE(exists(index_dir() + "/journal.sqlite"));
    std::filesystem::remove_all(index_dir());
  }
}

TEST_F(LockedIndex, AReadOnlyJournalDeclinesAsBefore) {
  if (!can_run_as_another_user()) GTEST_SKIP() << "running as another user needs root";
  write("chronicle/20000101/talents/a.jsonl", "{\"v\":1}\n");
  open_to_others();
  struct Case {
    const char* file;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"notes/readme.md", 69, "indexer declined unsupported file\n"},
      {"20000101/talents/missing.jsonl", 75,
       "indexer rescan-file failed: file not found: " + journal() + "/chronicle/20000101/talents/missing.jsonl\n"},
      // A file that is indexed needs the index, which this user cannot make.
      {"20000101/talents/a.jsonl", 75, "indexer rescan-file failed: Permission denied (os error 13)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProcessResult run = indexer_as_nobody({"--rescan-file", c.file});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(exists(index_dir()));
  }
}

// A journal whose index directory and database everyone may write, but whose lock file one
// user made for itself: another user indexes it, and the lock file stays as it was.
TEST_F(LockedIndex, ASharedJournalIndexesAsAnotherUser) {
  if (!can_run_as_another_user()) GTEST_SKIP() << "running as another user needs root";
  write("chronicle/20000101/talents/a.jsonl", "{\"v\":1}\n");
  const ProcessResult first = indexer({"--rescan-full"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(::chmod(lock_path().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(index_dir().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(database().c_str(), 0666), 0);
  open_to_others();
  write("facets/work/events/20240101.jsonl", "{\"title\":\"x\"}\n");

  const ProcessResult shared = indexer_as_nobody({"--rescan-full"});
  EXPECT_EQ(shared.exit_code, 0);
  EXPECT_EQ(shared.err, "");
  EXPECT_EQ(files(), (Rows{{"20000101/talents/a.jsonl", "1700000000"}, {"facets/work/events/20240101.jsonl", "1700000000"}}));
  struct stat info {};
  ASSERT_EQ(::lstat(lock_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

}  // namespace
