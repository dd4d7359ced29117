// The files `tarn` and `journal-path` read at start replaced by a FIFO nobody writes to or a
// link to /dev/zero: each counts as unreadable, which means the default, at once and small.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMemoryLimitMb = 1024;  // the child is stopped here
// A hostile file may cost no more than this over the same command in an ordinary home: the
// sanitizer build's start-up alone is several hundred megabytes and grows with the binary.
constexpr long kHostileAllowanceKb = 64 * 1024;

enum class Hostile { Fifo, DevZero };

struct HostileCase {
  std::vector<std::string> args;  // of `tarnwick-core`
  std::string planted;            // home-relative file replaced
  bool pinned_journal;            // TARNWICK_JOURNAL set
  std::string out;                // with {home} for the home directory
};

const HostileCase kCases[] = {
    {{"__tarnwick_identity=tarn", "status"}, "journal/health/zudevo.port", true,
     "journal\t{home}/journal\nzudevo_port\t5015\n"},
    {{"__tarnwick_identity=tarn", "path"}, ".config/tarnwick/config.toml", false, "default\t{home}/journal\n"},
    {{"__tarnwick_identity=tarn", "status"}, ".config/tarnwick/config.toml", false,
     "journal\t{home}/journal\nzudevo_port\t5015\n"},
    {{"__tarnwick_identity=tarn", "--help"}, ".config/tarnwick/config.toml", false, ""},
    {{"journal-path"}, ".config/tarnwick/config.toml", false, "default\t{home}/journal\n"},
};

// The peak memory of `journal-path` with nothing planted.
long ordinary_peak_rss_kb() {
  TarnHome home;
  home.dir.mkdir("home/journal");
  const auto r = tarnwick_test::run_tarnwick({.args = {"journal-path"}, .env = {{"HOME", home.home}}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.peak_rss_kb;
}

TEST(TarnHostileFiles, CountAsUnreadableAndGiveTheDefault) {
  const long memory_bound_kb = ordinary_peak_rss_kb() + kHostileAllowanceKb;
  for (const HostileCase& c : kCases) {
    for (const Hostile kind : {Hostile::Fifo, Hostile::DevZero}) {
      SCOPED_TRACE(fmt::format("[{}] with {} {}", fmt::join(c.args, " "), c.planted,
                               kind == Hostile::Fifo ? "as a FIFO" : "linked to /dev/zero"));
      TarnHome home;
      home.dir.mkdir("home/journal/health");
      home.dir.mkdir("home/.config/tarnwick");
      const std::string file = home.home + "/" + c.planted;
      if (kind == Hostile::Fifo) {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      } else {
        ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
      }
      tarnwick_test::ProcessSpec launch{.args = c.args, .env = {{"HOME", home.home}}};
      if (c.pinned_journal) launch.env["TARNWICK_JOURNAL"] = home.journal;
      launch.time_limit = 30s;
      launch.memory_limit_mb = kMemoryLimitMb;
      const auto r = tarnwick_test::run_tarnwick(launch);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_LT(r.peak_rss_kb, memory_bound_kb);
      if (!c.out.empty()) {
        std::string expected = c.out;
        for (std::size_t at; (at = expected.find("{home}")) != std::string::npos;) expected.replace(at, 6, home.home);
        EXPECT_EQ(r.out, expected);
      } else {
        EXPECT_NE(r.out.find(home.journal), std::string::npos) << r.out;
      }
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
