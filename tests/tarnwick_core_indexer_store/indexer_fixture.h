// A journal in a temporary directory and the real binary's `indexer` command run on it, for
// the end-to-end tests of the store.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "index_rows.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarnwick_test {

// Runs the binary with `args`, in `cwd` when given, with `env` added to PATH.
inline ProcessResult run_binary(std::vector<std::string> args, std::string cwd = "",
                                std::map<std::string, std::string> env = {}) {
  ProcessSpec launch;
  launch.args = std::move(args);
  launch.cwd = std::move(cwd);
  launch.env = std::move(env);
  return run_tarnwick(std::move(launch));
}

class IndexerJournalTest : public ::testing::Test {
 protected:
  std::string journal() const { return dir_ / "journal"; }
  std::string database() const { return journal() + "/indexer/journal.sqlite"; }

  std::string write(const std::string& rel, const std::string& content, long mtime = 1700000000) {
    const std::string path = dir_.write("journal/" + rel, content);
    set_mtime(path, mtime);
    return path;
  }

  static void set_mtime(const std::string& path, long mtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // `env` is added to the child's environment (the machine zone, for one).
  ProcessResult indexer(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> full{"indexer", "--journal", journal()};
    full.insert(full.end(), args.begin(), args.end());
    return run_binary(std::move(full), "", std::move(env));
  }

  Rows chunks() const {
    return query_rows(database(), "SELECT content, path, day, facet, agent, stream, idx, time_bucket FROM chunks "
                                  "ORDER BY path, idx");
  }
  // The files' own rows; the entity-search marker rows are checked by the edge tests.
  Rows files() const {
    return query_rows(database(),
                      "SELECT path, mtime FROM files WHERE path NOT LIKE 'entity_search:%' ORDER BY path");
  }

  TempDir dir_;
};

}  // namespace tarnwick_test
