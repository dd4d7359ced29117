// Help as `tarn` prints it: root help with the journal's day count, call root, group and leaf
// help from the command table, link help and the top-level help texts.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

std::string root_help(std::string_view journal_line, std::optional<int> days) {
  std::string text = fmt::format("tarn - journal access CLI (tarnwick)\n\nJournal: {}\n", journal_line);
  if (days) text += fmt::format("Days: {}\n", *days);
  text +=
      "\n"
      "Usage: tarn <command> [args...]\n"
      "\n"
      "Conversation\n"
      "  chat\n"
      "\n"
      "Your journal\n"
      "  call\n"
      "  import\n"
      "\n"
      "See & diagnose\n"
      "  notify\n"
      "  doctor\n"
      "  check\n"
      "\n"
      "Tools\n"
      "  skills\n"
      "  link\n"
      "\n"
      "Apps (tarn call <app>):\n"
      "  call activities\n"
      "  call awareness\n"
      "  call body\n"
      "  call chat\n"
      "  call entities\n"
      "  call facets\n"
      "  call import\n"
      "  call link\n"
      "  call settings\n"
      "  call tarn\n"
      "  call speakers\n"
      "  call support\n"
      "  call thinking\n"
      "  call transcripts\n"
      "  call health\n"
      "  call journal\n"
      "  call ledger\n"
      "  call navigate\n"
      "  call profile\n"
      "  call identity\n"
      "\n";
  return text;
}

const std::string kCallRootHelp =
    "Usage: tarn call <app> <verb> [args...]\n"
    "\n"
    "Commands:\n"
    "  activities\n"
    "  awareness\n"
    "  body\n"
    "  chat\n"
    "  entities\n"
    "  facets\n"
    "  import\n"
    "  link\n"
    "  settings\n"
    "  tarn\n"
    "  speakers\n"
    "  support\n"
    "  thinking\n"
    "  transcripts\n"
    "  health\n"
    "  journal\n"
    "  ledger\n"
    "  navigate\n"
    "  profile\n"
    "  identity\n";

void expect_help(const tarnwick_test::ProcessResult& r, const std::string& out, const std::string& err = "") {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(TarnHelp, RootHelpCountsDayDirectories) {
  TarnHome home;
  home.dir.mkdir("home/journal/chronicle/20240101");
  home.dir.mkdir("home/journal/chronicle/20240102");
  home.dir.mkdir("home/journal/chronicle/20240102/audio");
  home.dir.mkdir("home/journal/chronicle/2024010");      // seven digits
  home.dir.mkdir("home/journal/chronicle/202401031");    // nine digits
  home.dir.mkdir("home/journal/chronicle/2024-01-04");
  home.dir.write("home/journal/chronicle/20240105", "a file");
  home.dir.mkdir("home/journal/elsewhere/20240106");
  ASSERT_EQ(::symlink((home.journal + "/elsewhere/20240106").c_str(),
                      (home.journal + "/chronicle/20240106").c_str()),
            0);
  const std::string expected = root_help(home.journal, 2);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-v"}, {"--verbose"}, {"help"}, {"-h"}, {"--help"}, {"-v", "help"}}) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(args, " ")));
    expect_help(home.tarn(args), expected);
  }
}

TEST(TarnHelp, RootHelpWithoutDays) {
  TarnHome home;
  // No journal directory: the journal is shown, without a day count or a warning.
  expect_help(home.tarn({}), root_help(home.journal, std::nullopt));
  // A journal without a chronicle has no days.
  home.dir.mkdir("home/journal");
  expect_help(home.tarn({}), root_help(home.journal, 0));
  // A chronicle that is a file counts as none.
  home.dir.write("home/journal/chronicle", "");
  expect_help(home.tarn({}), root_help(home.journal, 0));
  // A journal that is a file has no day count.
  const std::string file_journal = home.dir.write("plain-file", "");
  expect_help(home.tarn({}, {{"TARNWICK_JOURNAL", file_journal}}), root_help(file_journal, std::nullopt));
}

TEST(TarnHelp, RootHelpWarnsWhenDaysCannotBeRead) {
  TarnHome home;
  const auto warning = [](std::string_view journal, std::string_view error) {
    return fmt::format(
        "Warning: could not read journal day status for {} ({}); showing command help without day count.\n", journal,
        error);
  };
  // A journal below a plain file: its metadata fails for another reason than absence.
  const std::string below_file = home.dir.write("plain-file", "") + "/journal";
  expect_help(home.tarn({}, {{"TARNWICK_JOURNAL", below_file}}), root_help(below_file, std::nullopt),
              warning(below_file, "Not a directory (os error 20)"));
  // A chronicle that is a link to itself.
  home.dir.mkdir("home/journal");
  ASSERT_EQ(::symlink("chronicle", (home.journal + "/chronicle").c_str()), 0);
  expect_help(home.tarn({}), root_help(home.journal, std::nullopt),
              warning(home.journal, "Too many levels of symbolic links (os error 40)"));
}

TEST(TarnHelp, RootHelpWithoutAJournal) {
  TarnHome home;
  home.dir.write("home/.config/tarnwick/config.toml", "journal = '\xfe'\n");
  expect_help(run_tarn({}, {{"HOME", home.home}}), root_help("unavailable", std::nullopt),
              "Warning: could not resolve journal status (config decode failed). Check TARNWICK_JOURNAL or "
              "~/.config/tarnwick/config.toml; showing command help without journal metadata.\n");
  expect_help(run_tarn({"help"}, {{"HOME", "~"}}), root_help("unavailable", std::nullopt),
              "Warning: could not resolve journal status (home unavailable). Check TARNWICK_JOURNAL or "
              "~/.config/tarnwick/config.toml; showing command help without journal metadata.\n");
}

TEST(TarnHelp, CallRootHelp) {
  TarnHome home;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"call"}, {"call", "-h"}, {"call", "help"}, {"call", "--help"}, {"-v", "call"}}) {
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(args, " ")));
    expect_help(home.tarn(args), kCallRootHelp);
  }
  // Two help words name no command: the line goes to the command table, which refuses it.
  const auto r = home.tarn({"call", "-h", "-h"});
  EXPECT_EQ(r.err, kRefusal);
  EXPECT_EQ(r.exit_code, 64);
}

TEST(TarnHelp, GroupHelp) {
  TarnHome home;
  const auto r = home.tarn({"call", "link", "-h"});
  expect_help(r,
              "Usage: tarn call link <command> [args...]\n"
              "\n"
              "Commands:\n"
              "  authorized-clients  List every authorized client cert: fingerprint, label, last-seen (flat view).\n"
              "  list                Print every paired device with its last-seen time.\n"
              "  observer-pause      Pause linked observers (not yet available).\n"
              "  pair                Start a pairing link, print join-ready credentials, optionally wait.\n"
              "  private-link\n"
              "  status              Report enrollment, listen-WS state, active tunnel count, relay endpoint.\n"
              "  unpair              Revoke a paired device. Next reconnect from that device fails at TLS "
              "handshake.\n");
}

TEST(TarnHelp, LeafHelpShowsEveryKindOfParameter) {
  TarnHome home;
  // An argument, value options with and without a default, and flags; hidden flags absent.
  expect_help(home.tarn({"call", "transcripts", "read", "-h"}),
              "Usage: tarn call transcripts read [args...]\n"
              "\n"
              "Read transcript content for a day, segment, or time range.\n"
              "\n"
              "Authority: tarnwick/apps/transcripts/native/authority.toml\n"
              "Operation: transcripts.read\n"
              "\n"
              "Arguments:\n"
              "  day <day:text>\n"
              "\n"
              "Options:\n"
              "  --start <start:text>\n"
              "  --length <length:integer>\n"
              "  --segment <segment:text>\n"
              "  --segments <segments:text>\n"
              "  --stream <stream:text>\n"
              "  --full [default: false, flag value: true]\n"
              "  --raw [default: false, flag value: true]\n"
              "  --transcripts [default: false, flag value: true]\n"
              "  --percepts [default: false, flag value: true]\n"
              "  --agents [default: false, flag value: true]\n"
              "  --max <max_bytes:integer> [default: 16384]\n");
  // Required arguments and flags with a negated spelling.
  expect_help(home.tarn({"call", "entities", "merge", "--help"}),
              "Usage: tarn call entities merge [args...]\n"
              "\n"
              "Plan or commit a journal-entity merge.\n"
              "\n"
              "Authority: tarnwick/apps/entities/native/authority.toml\n"
              "Operation: entities.merge\n"
              "\n"
              "Arguments:\n"
              "  source_slug <source_slug:text> [required]\n"
              "  target_slug <target_slug:text> [required]\n"
              "\n"
              "Options:\n"
              "  --commit / --no-commit [default: false]\n"
              "  --keep-source-as-aka / --no-keep-source-as-aka [default: true]\n");
  // Help asked after an argument goes to the command instead.
  const auto r = home.tarn({"call", "transcripts", "read", "20240101", "-h"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.exit_code, 0);
}

TEST(TarnHelp, LinkAndTopLevelHelp) {
  TarnHome home;
  const std::string link_help =
      "Usage: tarn link <command> [args...]\n"
      "\n"
      "Commands:\n"
      "  join   join a tarnwick with a short code or pair link\n"
      "  serve  serve a paired journal over the local link bridge\n";
  expect_help(home.tarn({"link"}), link_help);
  expect_help(home.tarn({"link", "-h"}), link_help);

  const auto notify = home.tarn({"notify", "--help"});
  EXPECT_TRUE(notify.out.starts_with("usage: tarn notify [-h] [--title TITLE]")) << notify.out;
  EXPECT_TRUE(notify.out.ends_with("  -d, --debug           Enable debug logging\n")) << notify.out;
  EXPECT_EQ(notify.exit_code, 0);

  expect_help(home.tarn({"chat", "-h"}),
              "Usage: tarn chat [args...]\n"
              "\n"
              "Chat with your journal\n"
              "\n"
              "Authority: tarnwick/think/native/chat/authority.toml\n"
              "Operation: chat.top_level\n"
              "\n"
              "Arguments:\n"
              "  message <message:text>\n"
              "\n"
              "Options:\n"
              "  --facet <facet:text>\n"
              "  -v, --verbose [default: false, flag value: true]\n"
              "  -d, --debug [default: false, flag value: true]\n");
}

}  // namespace
}  // namespace tarnwick_tarn_test
