// `tarn`'s own answers, run as a real process: version, usage errors, refusals, moved words,
// the journal answers and the failures around them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/fake_journal_server.h"
#include "tarn_home.h"
#include "tarnwick_core_cli/args.h"

namespace tarnwick_tarn_test {
namespace {

struct AnswerCase {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code;
};

void expect_answers(const TarnHome& home, const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(fmt::format("tarn [{}]", fmt::join(c.args, "|")));
    const auto r = home.tarn(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.code);
  }
}

std::string moved(std::string_view word) {
  return fmt::format(
      "'{0}' moved to 'journal {0}' — run that instead.\n('tarn' is the journal-access surface; 'journal' "
      "surfaces journal-service commands; see 'journal --help'.)\n",
      word);
}

TEST(TarnFrontEnd, Version) {
  TarnHome home;
  const std::string version = fmt::format("tarn (tarnwick) {}\n", tarnwick_core_cli::kVersion);
  expect_answers(home, {
                           {{"-V"}, version, "", 0},
                           {{"--version"}, version, "", 0},
                           {{"-v", "--version"}, version, "", 0},
                       });
}

TEST(TarnFrontEnd, UsageErrors) {
  TarnHome home;
  expect_answers(home, {
                           {{"--version", "x"}, "", kUsage, 64},
                           {{"-V", "-V"}, "", kUsage, 64},
                           {{"--help", "x"}, "", kUsage, 64},
                           {{"-v", "-v"}, "", kUsage, 64},
                           {{"--verbose", "--verbose"}, "", kUsage, 64},
                           {{"-x"}, "", kUsage, 64},
                           {{"--path", "x"}, "", kUsage, 64},
                           {{"-\xff"}, "", kUsage, 64},
                           // words after the command that are not UTF-8
                           {{"call", "entities", "\xff"}, "", kUsage, 64},
                           {{"call", "\xc3"}, "", kUsage, 64},
                           {{"chat", "\xff"}, "", kUsage, 64},
                           {{"import", "a", "\xfe"}, "", kUsage, 64},
                           {{"notify", "\xff"}, "", kUsage, 64},
                           {{"link", "\xff"}, "", kUsage, 64},
                       });
}

TEST(TarnFrontEnd, Refusals) {
  TarnHome home;
  expect_answers(home, {
                           {{"frobnicate"}, "", kRefusal, 64},
                           {{""}, "", kRefusal, 64},
                           {{"help", "x"}, "", kRefusal, 64},
                           {{"status", "x"}, "", kRefusal, 64},
                           {{"path", "x"}, "", kRefusal, 64},
                           {{"\xff"}, "", kRefusal, 64},
                           {{"journal-stats\xff"}, "", kRefusal, 64},
                           // native lines that name no command
                           {{"call", "nosuch", "verb"}, "", kRefusal, 64},
                           {{"call", "chat"}, "", kRefusal, 64},
                           {{"call", "link", "join"}, "", kRefusal, 64},
                           {{"call", "link", "serve"}, "", kRefusal, 64},
                       });
}

TEST(TarnFrontEnd, MovedWords) {
  TarnHome home;
  expect_answers(home, {
                           {{"journal-stats"}, "", moved("journal-stats"), 2},
                           {{"identity"}, "", moved("identity"), 2},
                           {{"zudevo", "status"}, "", moved("zudevo"), 2},
                           {{"-v", "backfill-processing-records"}, "", moved("backfill-processing-records"), 2},
                           {{"warm"}, "", moved("warm"), 2},
                       });
}

TEST(TarnFrontEnd, JournalAnswers) {
  TarnHome home;
  expect_answers(home, {
                           {{"path"}, fmt::format("env\t{}\n", home.journal), "", 0},
                           {{"--path"}, home.journal + "\n", "", 0},
                           {{"-v", "path"}, fmt::format("env\t{}\n", home.journal), "", 0},
                           {{"status"}, fmt::format("journal\t{}\nzudevo_port\t5015\n", home.journal), "", 0},
                       });
}

TEST(TarnFrontEnd, JournalSources) {
  TarnHome home;
  // Empty TARNWICK_JOURNAL counts as unset: the home default.
  auto r = run_tarn({"path"}, {{"HOME", home.home}, {"TARNWICK_JOURNAL", ""}});
  EXPECT_EQ(r.out, fmt::format("default\t{}/journal\n", home.home));
  EXPECT_EQ(r.exit_code, 0);

  home.dir.write("home/.config/tarnwick/config.toml", "journal = \"  /data/journal \"\n");
  r = run_tarn({"path"}, {{"HOME", home.home}});
  EXPECT_EQ(r.out, "config\t/data/journal\n");
  EXPECT_EQ(r.err, "");

  // An empty HOME is the root directory.
  r = run_tarn({"--path"}, {{"HOME", ""}});
  EXPECT_EQ(r.out, "/journal\n");
}

TEST(TarnFrontEnd, JournalFailures) {
  TarnHome home;
  home.dir.write("home/.config/tarnwick/config.toml", "journal = \"\xff\"\n");
  const Env broken_config = {{"HOME", home.home}};
  const std::string config_failure = "native tarn journal resolution failed: config decode failed\n";
  for (const std::string word : {"path", "--path", "status"}) {
    SCOPED_TRACE(word);
    const auto r = run_tarn({word}, broken_config);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, config_failure);
    EXPECT_EQ(r.exit_code, 75);
  }
  // Native dispatch resolves the journal before anything else.
  auto r = run_tarn({"call", "link", "status"}, broken_config);
  EXPECT_EQ(r.err, config_failure);
  EXPECT_EQ(r.exit_code, 75);

  r = run_tarn({"path"}, {{"HOME", "~/me"}});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "native tarn journal resolution failed: home unavailable\n");
  EXPECT_EQ(r.exit_code, 75);

  // A pinned journal wins over a broken home and configuration.
  r = run_tarn({"path"}, {{"HOME", home.home}, {"TARNWICK_JOURNAL", "/pinned"}});
  EXPECT_EQ(r.out, "env\t/pinned\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(TarnFrontEnd, StatusReadsThePortFile) {
  TarnHome home;
  struct PortCase {
    std::optional<std::string> file;  // nothing: no port file
    std::string port;
  };
  const std::vector<PortCase> cases = {
      {std::nullopt, "5015"},
      {"4321\n", "4321"},
      {" \t 4321 \r\n", "4321"},
      {"+4321", "4321"},
      {"-7\n", "-7"},
      {"4321abc", "5015"},
      {"", "5015"},
      {"+", "5015"},
      {"+-5", "5015"},
      {"12345678901234567890", "5015"},
      {"43 21", "5015"},
      {"\xff", "5015"},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.file.value_or("(none)"));
    std::filesystem::remove(home.journal + "/health/zudevo.port");
    if (c.file) home.dir.write("home/journal/health/zudevo.port", *c.file);
    const auto r = home.tarn({"status"});
    EXPECT_EQ(r.out, fmt::format("journal\t{}\nzudevo_port\t{}\n", home.journal, c.port));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(TarnFrontEnd, StatusShowsTheRunningServersPort) {
  TarnHome home;
  tarnwick_test::FakeJournalServer server;
  server.write_port_file(home.journal);
  const auto r = home.tarn({"status"});
  EXPECT_EQ(r.out, fmt::format("journal\t{}\nzudevo_port\t{}\n", home.journal, server.port()));
  EXPECT_EQ(r.exit_code, 0);
}

// A command that reads standard input needs UTF-8 there; one that does not read it never looks.
TEST(TarnFrontEnd, StdinMustBeUtf8WhereItIsRead) {
  TarnHome home;
  const auto r = home.tarn({"call", "activities", "create", "-f", "w", "-d", "20250101"}, {}, "\xff\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "native tarn stdin read failed: stream did not contain valid UTF-8\n");
  EXPECT_EQ(r.exit_code, 75);
  const auto ignored = home.tarn({"call", "link", "status"}, {}, "\xff\n");
  EXPECT_EQ(ignored.out, "");
  EXPECT_EQ(ignored.err, "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n");
  EXPECT_EQ(ignored.exit_code, 1);
}

// A closed standard input is reopened on /dev/null at process entry, so it reads as empty
// instead of failing (or being taken by some later file).
TEST(TarnFrontEnd, ClosedStdinReadsEmpty) {
  TarnHome home;
  const auto r = tarnwick_test::run_tarnwick(
      {.args = {"__tarnwick_identity=tarn", "call", "activities", "create", "-f", "w", "-d", "20250101"},
       .env = home.env(),
       .close_stdin = true});
  // The stdin read succeeds with the empty text, which holds no JSON object.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: expected JSON object on stdin.\n");
  EXPECT_EQ(r.exit_code, 1);
}

// `tarn words…` with descriptor 1 on `out_fd`.
tarnwick_test::ProcessResult run_with_stdout(const TarnHome& home, int out_fd, std::vector<std::string> words) {
  words.insert(words.begin(), "__tarnwick_identity=tarn");
  return tarnwick_test::run_tarnwick({.args = std::move(words), .env = home.env(), .stdout_fd = out_fd});
}

// SIGPIPE is ignored, so a reader that went away ends the answer quietly instead of killing the
// process with the signal; the answer's own exit code stands, since the command did its work. A
// stdout that fails for any other reason (a full disk) is a failure: exit 75.
TEST(TarnFrontEnd, VanishedReaderEndsQuietly) {
  TarnHome home;
  const struct {
    std::vector<std::string> words;
    int code;
  } cases[] = {{{"--version"}, 0}, {{"call", "link", "pair", "--help"}, 0}, {{"call", "health", "--bogus"}, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);  // nobody will read the answer
    const auto gone = run_with_stdout(home, out[1], c.words);
    ::close(out[1]);
    EXPECT_EQ(gone.signal, 0) << "ended by signal";
    EXPECT_EQ(gone.exit_code, c.code);
  }
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const auto failed = run_with_stdout(home, full, {"--version"});
  ::close(full);
  EXPECT_EQ(failed.exit_code, 75);
  EXPECT_EQ(failed.err, "");
}

}  // namespace
}  // namespace tarnwick_tarn_test
