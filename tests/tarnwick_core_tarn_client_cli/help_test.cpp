/*
 * Checks the text that the help renderers produce, from the root page down to a single leaf
 * command, and when they decline to answer. Tables of word lists are fed to the renderers that
 * return an optional answer, and each row expects either a page or no value. The leaf tests render
 * an invented command built from constexpr spec arrays, where a list of kind and index pairs sets
 * the printed order. Moving an entry in a spec array therefore shifts what those indexes point at,
 * and the expected text with it.
 */
#include "tarnwick_core_tarn_client_cli/help.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tarnwick_core_tarn_client_cli::help {
namespace {

using tarnwick_core_tarn_client::command_table::CommandRecord;
using Words = std::vector<std::string>;

// Both inputs are optional. A missing journal still prints its line, with the word unavailable,
// while a missing day count drops the Days line altogether.
TEST(RenderRootHelp, JournalLineAndDays) {
  const std::string with_days = render_root_help({.journal = "/j", .day_count = 12});
  EXPECT_TRUE(with_days.starts_with("tarn - journal access CLI (tarnwick)\n\nJournal: /j\nDays: 12\n\n"
                                    "Usage: tarn <command> [args...]\n\nConversation\n  chat\n\n"))
      << with_days;
  // The root page closes with a blank line after its last group, unlike the call root page checked
  // further down.
  EXPECT_TRUE(with_days.ends_with("  call profile\n  call identity\n\n")) << with_days;

  // Without a count the journal line is followed straight by the blank line and Usage, so no empty
  // Days line is left behind.
  const std::string unknown_days = render_root_help({.journal = "/j"});
  EXPECT_TRUE(unknown_days.starts_with("tarn - journal access CLI (tarnwick)\n\nJournal: /j\n\nUsage:"));
  const std::string no_journal = render_root_help({});
  EXPECT_TRUE(no_journal.starts_with("tarn - journal access CLI (tarnwick)\n\nJournal: unavailable\n\nUsage:"));
}

// A help word counts only as the last word, and the words before it must exactly name a group or a
// command. The empty list is the one case that gets help without asking.
TEST(RenderTarnCallHelp, WhenHelpIsAsked) {
  struct Case {
    Words words;
    std::string starts;  // empty: no help
  };
  // A group gets a usage line with <command>, a leaf one without: settings keys --help gives the
  // first form, settings keys set -h the second. In "-h -h" the first word would have to be a
  // command, and in "transcripts read 20240101 -h" the day stands between the command and the help
  // word, so neither gets help.
  const std::vector<Case> cases = {
      {{}, "Usage: tarn call <app> <verb> [args...]\n"},
      {{"-h"}, "Usage: tarn call <app> <verb> [args...]\n"},
      {{"help"}, "Usage: tarn call <app> <verb> [args...]\n"},
      {{"--help"}, "Usage: tarn call <app> <verb> [args...]\n"},
      {{"entities", "-h"}, "Usage: tarn call entities <command> [args...]\n"},
      {{"entities", "search", "help"}, "Usage: tarn call entities search [args...]\n"},
      {{"settings", "keys", "--help"}, "Usage: tarn call settings keys <command> [args...]\n"},
      {{"settings", "keys", "set", "-h"}, "Usage: tarn call settings keys set [args...]\n"},
      {{"-h", "-h"}, ""},
      {{"nosuch", "-h"}, ""},
      {{"--", "entities", "-h"}, ""},
      {{"entities", "--", "-h"}, ""},
      {{"transcripts", "read", "20240101", "-h"}, ""},
      {{"transcripts", "read"}, ""},
      {{"transcripts"}, ""},
      {{"link", "join", "-h"}, ""},  // a tarn-link record, not a tarn-call one
  };
  for (const Case& c : cases) {
    // The brackets keep the row with no words visible in a failure message, as [].
    SCOPED_TRACE(fmt::format("[{}]", fmt::join(c.words, " ")));
    const auto answer = render_tarn_call_help(c.words);
    // This must come before the prefix check, because every text starts with the empty string and
    // a row that expects no help would pass on any page.
    if (c.starts.empty()) {
      EXPECT_FALSE(answer.has_value());
      continue;
    }
    // Stops the test here if there is no answer, since the lines below dereference the optional.
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->stdout_text.starts_with(c.starts)) << answer->stdout_text;
    EXPECT_EQ(answer->stderr_text, "");
    EXPECT_EQ(answer->exit_code, 0);
  }
}

// The list ends right after its last name, with a single newline, so an edit that shares code with
// the root page must not bring the blank line along.
TEST(RenderCallRootHelp, ContractGroupsWithoutTrailingBlankLine) {
  const std::string text = render_call_root_help();
  EXPECT_TRUE(text.starts_with("Usage: tarn call <app> <verb> [args...]\n\nCommands:\n  activities\n  awareness\n"));
  EXPECT_TRUE(text.ends_with("  navigate\n  profile\n  identity\n"));
}

// A nested group appears in its parent's list as a bare name with no description, yet its length
// still takes part in the column width. For link the width is 18 plus 2, so list is followed by 16
// spaces.
TEST(RenderSurfaceGroupHelp, NestedGroupsAreBareAndCountForWidth) {
  const std::string text = render_group_help(Words{"link"});
  EXPECT_NE(text.find("\n  private-link\n"), std::string::npos) << text;
  // The widest word is authorized-clients (18): every verb is padded to 20 columns.
  EXPECT_NE(text.find("\n  list                Print"), std::string::npos) << text;

  // The path of a nested group is written out in full in its usage line, and its own commands are
  // listed from clear onwards.
  const std::string keys = render_group_help(Words{"settings", "keys"});
  EXPECT_TRUE(keys.starts_with("Usage: tarn call settings keys <command> [args...]\n\nCommands:\n  clear")) << keys;
}

constexpr std::string_view kDemoWords[] = {"demo", "leaf"};

namespace kit = tarnwick_core_tarn_client::kit;
using Kind = kit::ParameterRef::Kind;

// The record keeps a pointer to the options it is given, so the caller's object must outlive the
// record. The tests pass named objects for this reason, not temporaries.
CommandRecord demo_record(const kit::CommandOptions& options) {
  return CommandRecord{.surface = tarnwick_core_tarn_client::command_table::Surface::Call,
                         .words = kDemoWords,
                         .kind = tarnwick_core_tarn_client::command_table::RecordKind::Command,
                         .help = "First line.\n\nSecond paragraph.",
                         .authority_file = "tarnwick/apps/demo/native/authority.toml",
                         .transport = tarnwick_core_tarn_client::command_table::RecordTransport::Http,
                         .operation_id = "demo.leaf",
                         .handler_name = "leaf",
                         .options = &options};
}

// source_slug shows that the display form and the name are printed separately: source-slug
// <source_slug:text>. The last entry is hidden and must leave no line.
constexpr kit::PositionalSpec kDemoPositionals[] = {
    {.name = "day", .display = "day", .type = "text"},
    {.name = "source_slug", .required = true, .display = "source-slug", .type = "text"},
    {.name = "rest", .remaining = true, .display = "rest", .type = "text"},
    {.name = "extra", .display = "extra", .type = "text", .hidden = true},
};
// Each entry stands for one way of printing an option. --limit puts its short name second, while
// --day sets short_first and gives "-d, --day". --kinds has a shown_default but no default_value
// and still prints [default: [], multiple], so the printed default follows shown_default.
constexpr kit::ValueOptionSpec kDemoValues[] = {
    {.long_name = "--limit", .short_name = "-n", .default_value = "20", .integer = true, .name = "limit",
     .type = "integer", .shown_default = "20"},
    {.long_name = "--ratio", .default_value = "900.0", .name = "ratio", .type = "float", .shown_default = "900.0"},
    {.long_name = "--kinds", .multiple = true, .name = "kinds", .type = "text", .shown_default = "[]"},
    {.long_name = "--code", .required = true, .name = "code", .type = "text"},
    {.long_name = "--day", .short_name = "-d", .name = "day", .type = "text", .short_first = true},
    {.long_name = "--secret", .name = "secret", .type = "text", .hidden = true},
};
// A plain flag prints its default and its flag value. One with a negated form, such as --commit,
// prints both names and the default only, and default_on turns the printed default into true.
constexpr kit::FlagSpec kDemoFlags[] = {
    {.name = "--full", .short_name = "", .negated = ""},
    {.name = "--commit", .short_name = "", .negated = "--no-commit"},
    {.name = "--verbose", .short_name = "-v", .negated = "", .short_first = true},
    {.name = "--aka", .short_name = "", .negated = "", .default_on = true},
    {.name = "--audio", .short_name = "", .negated = "", .hidden = true},
};
// Positionals, then the options interleaved as a record lists them.
constexpr kit::ParameterRef kDemoOrder[] = {
    {Kind::Positional, 0}, {Kind::Positional, 1}, {Kind::Positional, 2}, {Kind::Positional, 3},
    {Kind::Value, 0},      {Kind::Value, 1},      {Kind::Flag, 0},       {Kind::Value, 2},
    {Kind::Flag, 1},       {Kind::Flag, 2},       {Kind::Value, 3},      {Kind::Value, 4},
    {Kind::Flag, 3},       {Kind::Flag, 4},       {Kind::Value, 5},
};
// The indexes in the order list refer to the three arrays given here, so all four have to be
// changed together.
constexpr kit::CommandOptions kDemoOptions{
    .values = kDemoValues, .flags = kDemoFlags, .positionals = kDemoPositionals, .order = kDemoOrder};

// The whole page is compared, so spacing and order count as well as content. Options follow the
// order list and not their arrays: --full, a flag, lands between the values --ratio and --kinds.
// The hidden extra, --audio and --secret appear nowhere.
TEST(RenderLeafHelp, EveryKindOfParameter) {
  EXPECT_EQ(render_leaf_help("tarn call demo leaf", demo_record(kDemoOptions)),
            "Usage: tarn call demo leaf [args...]\n"
            "\n"
            "First line.\n"
            "\n"
            "Second paragraph.\n"
            "\n"
            "Authority: tarnwick/apps/demo/native/authority.toml\n"
            "Operation: demo.leaf\n"
            "\n"
            "Arguments:\n"
            "  day <day:text>\n"
            "  source-slug <source_slug:text> [required]\n"
            "  rest <rest:text>\n"
            "\n"
            "Options:\n"
            "  --limit, -n <limit:integer> [default: 20]\n"
            "  --ratio <ratio:float> [default: 900.0]\n"
            "  --full [default: false, flag value: true]\n"
            "  --kinds <kinds:text> [default: [], multiple]\n"
            "  --commit / --no-commit [default: false]\n"
            "  -v, --verbose [default: false, flag value: true]\n"
            "  --code <code:text> [required]\n"
            "  -d, --day <day:text>\n"
            "  --aka [default: true, flag value: true]\n");
}

// A section heading is printed only when something visible stands under it. With nothing to show,
// the page stops after the operation line without a further blank line.
TEST(RenderLeafHelp, NoVisibleParametersEndAtTheOperationLine) {
  const kit::CommandOptions none{};
  EXPECT_EQ(render_leaf_help("tarn call demo leaf", demo_record(none)),
            "Usage: tarn call demo leaf [args...]\n\nFirst line.\n\nSecond paragraph.\n\n"
            "Authority: tarnwick/apps/demo/native/authority.toml\nOperation: demo.leaf\n");
  // Flag 4 is --audio, which is hidden. The order list is not empty here, yet the Options heading
  // has to stay away.
  constexpr kit::ParameterRef hidden_order[] = {{Kind::Flag, 4}};
  const kit::CommandOptions hidden_only{.flags = kDemoFlags, .order = hidden_order};
  EXPECT_EQ(render_leaf_help("x", demo_record(hidden_only)),
            "Usage: x [args...]\n\nFirst line.\n\nSecond paragraph.\n\n"
            "Authority: tarnwick/apps/demo/native/authority.toml\nOperation: demo.leaf\n");
  // Options only: no Arguments block.
  constexpr kit::ParameterRef option_order[] = {{Kind::Value, 3}};
  // Value 3 is --code, so the page goes from the operation line straight to Options.
  const kit::CommandOptions option_only{.values = kDemoValues, .order = option_order};
  EXPECT_TRUE(render_leaf_help("x", demo_record(option_only))
                  .ends_with("Operation: demo.leaf\n\nOptions:\n  --code <code:text> [required]\n"));
}

// Link help answers an empty list or exactly one help word. A subcommand in front, or a second
// help word, gives no value even when the last word asks for help.
TEST(RenderLinkHelp, OnlyBareOrOneHelpWord) {
  const std::string expected =
      "Usage: tarn link <command> [args...]\n"
      "\n"
      "Commands:\n"
      "  join   join a tarnwick with a short code or pair link\n"
      "  serve  serve a paired journal over the local link bridge\n";
  for (const Words& words : {Words{}, Words{"-h"}, Words{"help"}, Words{"--help"}}) {
    const auto answer = render_link_help(words);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->stdout_text, expected);
  }
  EXPECT_FALSE(render_link_help(Words{"serve", "-h"}).has_value());
  EXPECT_FALSE(render_link_help(Words{"serve"}).has_value());
  EXPECT_FALSE(render_link_help(Words{"-h", "-h"}).has_value());
}

// The top-level renderer takes the command name apart from its words. Chat shows the leaf layout
// with its authority and operation, while notify has a page of its own that opens with a
// lower-case usage and lists its options in wrapped columns.
TEST(RenderTopLevelHelp, ChatImportNotify) {
  const auto chat = render_top_level_help("chat", Words{"-h"});
  ASSERT_TRUE(chat.has_value());
  EXPECT_TRUE(chat->stdout_text.starts_with("Usage: tarn chat [args...]\n\nChat with your journal\n\n"
                                            "Authority: tarnwick/think/native/chat/authority.toml\n"
                                            "Operation: chat.top_level\n"));
  const auto import = render_top_level_help("import", Words{"help"});
  ASSERT_TRUE(import.has_value());
  EXPECT_TRUE(import->stdout_text.starts_with("Usage: tarn import [args...]\n"));

  const auto notify = render_top_level_help("notify", Words{"--help"});
  ASSERT_TRUE(notify.has_value());
  EXPECT_TRUE(notify->stdout_text.starts_with(
      "usage: tarn notify [-h] [--title TITLE] [--icon ICON] [--event EVENT]\n"
      "                  [--action ACTION] [--facet FACET] [--app APP]\n"));
  EXPECT_TRUE(notify->stdout_text.ends_with(
      "  --auto-dismiss AUTO_DISMISS\n"
      "                        auto-dismiss after N milliseconds\n"
      "  --no-dismiss          make notification non-dismissible\n"
      "  -v, --verbose         Enable verbose output\n"
      "  -d, --debug           Enable debug logging\n"));

  // The words must be exactly one help word. An empty list gives nothing here, in contrast to link
  // help, and so do words before or after the help word.
  EXPECT_FALSE(render_top_level_help("notify", Words{"-h", "extra"}).has_value());
  EXPECT_FALSE(render_top_level_help("notify", Words{}).has_value());
  EXPECT_FALSE(render_top_level_help("chat", Words{"--facet", "x", "-h"}).has_value());
  // link is not answered by this function even when asked correctly; its page comes from
  // render_link_help.
  EXPECT_FALSE(render_top_level_help("link", Words{"-h"}).has_value());
}

}  // namespace
}  // namespace tarnwick_core_tarn_client_cli::help
