// The executable's own answers, run as a real process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"
#include "tarnwick_core_cli/args.h"

namespace {

using tarnwick_test::ProcessSpec;
using tarnwick_test::run_tarnwick;
using tarnwick_test::TempDir;

const std::string kUsage(tarnwick_core_cli::kUsageText);

// True for files and directories alike. Any stat failure counts as absent, an unreadable parent
// directory included.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

TEST(Entry, UsageErrorsGoToStderrWith64) {
  // Asking for help counts as a usage error too, so it exits 64 and leaves standard output empty.
  // The other rows repeat a flag (-v and --verbose are the same one), omit a value, combine
  // --rescan-file with --rescan, or add a word the command does not take.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--help"},
      {"-h"},
      {"help"},
      {"--version", "--version"},
      {"--version", "indexer"},
      {"journal-path", "--journal"},
      {"journal-path", "--journal", "--create"},
      {"indexer", "--rescan-file", "x", "--rescan"},
      {"vorn", "service", "-v", "--verbose"},
      {"indexer", "__tarnwick_identity=tarn"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(args, " ")));
    const auto r = run_tarnwick({.args = args});
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

TEST(Entry, Version) {
  const auto r = run_tarnwick({.args = {"--version"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, fmt::format("tarnwick-core {}\n", tarnwick_core_cli::kVersion));
  EXPECT_EQ(r.err, "");
}

// One run of journal-path and its whole answer. A success prints the source of the path, a tab and
// the path. expected_err is compared as written, so an "@" in it would not be replaced.
struct JournalPathCase {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // "@" stands for the temporary home
  std::string config;                     // written to the home's config.toml when not empty
  std::string expected_out;               // "@" stands for the temporary home
  std::string expected_err;
  int expected_code;
};

// The search resumes after the inserted text, so an "@" inside the home path is not expanded again
// and the loop ends. With home "/tmp/a@b", "@/journal" becomes "/tmp/a@b/journal" and the next
// search starts at index 8.
std::string substitute_home(std::string text, const std::string& home) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + home.size())) {
    text.replace(at, 1, home);
  }
  return text;
}

// The rows show which source wins and what counts as unset. An empty flag value is still taken as
// given, while an empty variable or a blank config value falls through to the default. The "env"
// row has a home that would fail by itself, as "tilde home" shows, so a set variable must be
// enough without a usable home. Config text that is not TOML is ignored, but bytes that are not
// UTF-8 end the run with 75.
const JournalPathCase kJournalPath[] = {
    {"flag wins", {"journal-path", "--journal", "rel/j"}, {{"TARNWICK_JOURNAL", "/env"}}, "", "cli\trel/j\n", "", 0},
    {"empty flag value", {"journal-path", "--journal", ""}, {}, "", "cli\t\n", "", 0},
    {"env", {"journal-path"}, {{"TARNWICK_JOURNAL", "/env/j"}, {"HOME", "~"}}, "", "env\t/env/j\n", "", 0},
    {"empty env ignored", {"journal-path"}, {{"TARNWICK_JOURNAL", ""}, {"HOME", "@"}}, "", "default\t@/journal\n", "", 0},
    {"config", {"journal-path"}, {{"HOME", "@"}}, "journal = \"  /cfg/j \"\n", "config\t/cfg/j\n", "", 0},
    {"blank config", {"journal-path"}, {{"HOME", "@"}}, "journal = \"   \"\n", "default\t@/journal\n", "", 0},
    {"config not TOML", {"journal-path"}, {{"HOME", "@"}}, "journal = [\n", "default\t@/journal\n", "", 0},
    {"config not UTF-8", {"journal-path"}, {{"HOME", "@"}}, "journal = \"\xff\"\n", "",
     "journal-path failed: config is not valid UTF-8\n", 75},
    {"XDG_CONFIG_HOME does not move config.toml", {"journal-path"}, {{"HOME", "@"}, {"XDG_CONFIG_HOME", "/nowhere"}},
     "journal = \"/cfg/j\"\n", "config\t/cfg/j\n", "", 0},
    {"home normalised", {"journal-path"}, {{"HOME", "@//./"}}, "", "default\t@/journal\n", "", 0},
    {"empty home is root", {"journal-path"}, {{"HOME", ""}}, "", "default\t/journal\n", "", 0},
    {"dot home", {"journal-path"}, {{"HOME", "./"}}, "", "default\tjournal\n", "", 0},
    {"tilde home", {"journal-path"}, {{"HOME", "~/me"}}, "", "", "journal-path failed: could not determine home directory\n",
     75},
    {"non-UTF-8 path shown lossily", {"journal-path", "--journal", "/j\xff"}, {}, "", "cli\t/j\xEF\xBF\xBD\n", "", 0},
};

TEST(Entry, JournalPathSources) {
  for (const auto& c : kJournalPath) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so a config.toml written for one row cannot decide the answer of
    // the next.
    TempDir home;
    if (!c.config.empty()) home.write(".config/tarnwick/config.toml", c.config);
    ProcessSpec launch{.args = c.args};
    for (const auto& [k, v] : c.env) launch.env[k] = substitute_home(v, home.path());
    const auto r = run_tarnwick(launch);
    EXPECT_EQ(r.out, substitute_home(c.expected_out, home.path()));
    EXPECT_EQ(r.err, c.expected_err);
    EXPECT_EQ(r.exit_code, c.expected_code);
  }
}

// The path depends on the account that runs the test, so only the source word and the last path
// component are checked.
TEST(Entry, JournalPathWithUnsetHomeUsesTheUserDatabase) {
  const auto r = run_tarnwick({.args = {"journal-path"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with("default\t")) << r.out;
  EXPECT_TRUE(r.out.ends_with("/journal\n")) << r.out;
}

TEST(Entry, JournalPathCreate) {
  TempDir dir;
  // Two parent directories are missing as well, so --create has to make the whole chain.
  const std::string journal = dir / "deep/er/journal";
  auto r = run_tarnwick({.args = {"journal-path", "--create"}, .env = {{"TARNWICK_JOURNAL", journal}}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "env\t" + journal + "\n");
  EXPECT_TRUE(exists(journal));

  // The default journal under a fresh home is created too.
  r = run_tarnwick({.args = {"journal-path", "--create"}, .env = {{"HOME", dir.path()}}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(exists(dir / "journal"));

  // The empty flag value still wins over the default, so there is nothing to create and the run
  // fails. Without --create the same value is printed with exit 0. The message shows the empty
  // path as nothing between its two colons.
  r = run_tarnwick({.args = {"journal-path", "--journal", "", "--create"}});
  EXPECT_EQ(r.exit_code, 75);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "could not create journal directory (cli): : empty path\n");

  // A regular file stands where a parent directory is needed, which Linux reports as ENOTDIR,
  // number 20.
  dir.write("file", "");
  r = run_tarnwick({.args = {"journal-path", "--create", "--journal", dir / "file/j"}});
  EXPECT_EQ(r.exit_code, 75);
  EXPECT_EQ(r.err, "could not create journal directory (cli): " + (dir / "file/j") + ": Not a directory (os error 20)\n");
}

// Unlike a usage error, this prints the usage text on standard output and exits 0. HOME is "~",
// which makes a journal lookup fail with 75, so success in the first run shows that no journal is
// looked up. The second run names one, and the last check shows that it was not created.
TEST(Entry, IndexerWithoutActionPrintsUsageAndTouchesNothing) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"indexer"}, {"indexer", "--journal", dir / "j"}}) {
    const auto r = run_tarnwick({.args = args, .env = {{"HOME", "~"}}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(exists(dir / "j"));
}

// Neither command is journal-path, yet both must report an unusable home with that command's
// prefix and exit code.
TEST(Entry, JournalFailuresUseTheJournalPathWording) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"indexer", "--rescan"}, {"vorn", "service", "-d"}}) {
    SCOPED_TRACE(args[0]);
    const auto r = run_tarnwick({.args = args, .env = {{"HOME", "~"}}});
    EXPECT_EQ(r.exit_code, 75);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "journal-path failed: could not determine home directory\n");
  }
}

// With descriptor 0 closed, the next file the process opens can take that number, and the answer
// must still come out whole.
TEST(Entry, ClosedStandardInputIsHarmless) {
  const auto r = run_tarnwick({.args = {"--version"}, .close_stdin = true});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, fmt::format("tarnwick-core {}\n", tarnwick_core_cli::kVersion));
}

// Every answer on standard output is written as `tarn` writes its own: a reader that went away
// drops the rest and the command's code stands (no death by SIGPIPE); any other failed write (a
// full disk) is a failure, exit 75, never a success with nothing written.
TEST(Entry, FailedStdoutWritesAreFailures) {
  TempDir journal;
  const struct {
    std::string name;
    std::vector<std::string> args;
    int code;  // when stdout takes the answer or its reader has gone
  } cases[] = {
      {"version", {"--version"}, 0},
      {"journal-path", {"journal-path", "--journal", journal.path()}, 0},
      {"indexer usage", {"indexer"}, 0},
      {"zero edges hint", {"indexer", "--journal", journal.path(), "--rescan-full"}, 0},
      {"usage error (stderr only)", {"journal-path", "--create", "--create"}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ::close(out[0]);  // nobody will read the answer
    // The read end was closed before the launch, so a write to this pipe meets a broken pipe at
    // once. A signal of 0 shows that the process outlived it.
    const auto gone = run_tarnwick({.args = c.args, .stdout_fd = out[1]});
    ::close(out[1]);
    EXPECT_EQ(gone.signal, 0) << "ended by signal";
    EXPECT_EQ(gone.exit_code, c.code);

    // /dev/full opens normally but fails each write with ENOSPC, which stands in for a full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const auto failed = run_tarnwick({.args = c.args, .stdout_fd = full});
    ::close(full);
    // An expected 0 turns into 75 because the answer was lost. The usage error keeps its 64, since
    // it writes nothing to standard output.
    EXPECT_EQ(failed.exit_code, c.code == 0 ? 75 : c.code);
  }
}

}  // namespace
