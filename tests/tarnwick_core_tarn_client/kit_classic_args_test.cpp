// The classic word reader of the top-level commands, over a small table shaped like theirs: the
// rules that set the commands apart (dashed values, unknown words, "--", optional values) and the
// errors that end the reading.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/kit/classic_args.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using Words = std::vector<std::string>;
using Values = std::vector<std::pair<std::string, std::string>>;

// The default is kept as text, like a value that was typed. Of these options only --port is
// checked to be a whole number.
constexpr std::array<ValueOptionSpec, 3> kValues{{
    {.long_name = "--label"},
    {.long_name = "--port", .default_value = std::string_view{"5015"}, .integer = true},
    {.long_name = "--auto"},
}};
constexpr std::array<FlagSpec, 1> kFlags{{{.name = "--verbose", .short_name = "-v", .negated = ""}}};
// With remaining set, this one entry takes all the positionals, however many there are.
constexpr std::array<PositionalSpec, 1> kMessage{{{.name = "message", .remaining = true}}};
constexpr CommandOptions kWithPositionals{.values = kValues, .flags = kFlags, .positionals = kMessage};
// Without a positional entry, a plain word counts as an unknown word, which the rules then either
// report or keep.
constexpr CommandOptions kOptionsOnly{.values = kValues, .flags = kFlags};
// Its parameters as a generated record names them.
struct OptionsOnly {
  static constexpr const CommandOptions& table = kOptionsOnly;
  // Indexes into kValues: label is 0 and port is 1. --auto has no key, since no test looks it up
  // through Args.
  static constexpr ValueKey<OptionsOnly, Need::Optional> label{0}, port{1};
  static constexpr FlagKey<OptionsOnly> verbose{0};
};

// Differs from kValues only in --auto, which may stand without a value here.
constexpr std::array<ValueOptionSpec, 3> kOptionalAutoValues{{
    {.long_name = "--label"},
    {.long_name = "--port", .default_value = std::string_view{"5015"}, .integer = true},
    {.long_name = "--auto", .optional_value = true},
}};
constexpr CommandOptions kOptionalAuto{.values = kOptionalAutoValues, .flags = kFlags, .positionals = kMessage};
// Reading goes on after an unknown word and keeps the first one. A dashed word is refused as the
// value of a text option but can be given to an integer option, so --port -5 works and --label -x
// does not.
constexpr WordRules kLinkLike{.unknown_words = UnknownWords::FirstKept, .dashed_values = DashedValues::WholeNumbersOnly};

// The table with the given rules in its column.
CommandOptions with_rules(const CommandOptions& options, const WordRules& rules) {
  // The rules replace the whole column and are not merged, so a row that leaves them empty gets
  // the defaults.
  CommandOptions table = options;
  table.rules = rules;
  return table;
}

// What a row expects. Flags have no field here, so a -v in a row only shows that it was not taken
// for a value, a positional or an unknown word.
struct Read {
  Values values;
  Words positionals;
  std::optional<std::string> unrecognized;
  bool help = false;
};

TEST(ClassicArgs, ReadsWordsByTheCommandsRules) {
  // By default, words after a double dash are positionals even if they look like options, so -v
  // and --label follow m in that row. When the double dash is itself unknown, it is kept as the
  // unrecognized word and reading goes on. An optional value is taken only if the next word can be
  // one: --auto -v m records nothing for --auto and leaves m as a positional, while --auto m takes
  // m.
  const struct {
    const char* name;
    const CommandOptions& options;
    WordRules rules;
    Words words;
    Read read;
  } cases[] = {
      {"separate and joined values, last kept", kWithPositionals, {}, {"--label", "a", "m", "--label=b=c", "-v"},
       {{{"--label", "a"}, {"--label", "b=c"}}, {"m"}}},
      {"a dashed word is a value", kWithPositionals, {}, {"--label", "-x", "--label", "--help"},
       {{{"--label", "-x"}, {"--label", "--help"}}, {}}},
      {"a whole-number option takes a negative number", kOptionsOnly, kLinkLike, {"--port", "-5"}, {{{"--port", "-5"}}, {}}},
      {"help anywhere", kWithPositionals, {}, {"m", "-h"}, {{}, {"m"}, std::nullopt, true}},
      {"double dash ends the options", kWithPositionals, {}, {"m", "--", "-v", "--label"}, {{}, {"m", "-v", "--label"}}},
      {"double dash as a word", kWithPositionals, {.unknown_words = UnknownWords::FirstKept, .double_dash_ends_options = false},
       {"--", "m"}, {{}, {"m"}, "--"}},
      {"no positionals: double dash is unknown", kOptionsOnly, kLinkLike, {"--", "x", "-v"}, {{}, {}, "--"}},
      {"first unknown word kept", kOptionsOnly, kLinkLike, {"x", "--bogus", "--label", "a"}, {{{"--label", "a"}}, {}, "x"}},
      {"optional value alone", kOptionalAuto, {}, {"--auto", "-v", "m"}, {{}, {"m"}}},
      {"optional value given", kOptionalAuto, {}, {"--auto", "m"}, {{{"--auto", "m"}}, {}}},
      {"optional value joined, empty", kOptionalAuto, {}, {"--auto="}, {{{"--auto", ""}}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table made by with_rules lasts only for this statement, so the result checked below must
    // not refer to that copy.
    const auto read = read_classic_args(c.words, with_rules(c.options, c.rules));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->args.options, c.read.values);
    EXPECT_EQ(read->args.positionals, c.read.positionals);
    EXPECT_EQ(read->unrecognized, c.read.unrecognized);
    EXPECT_EQ(read->help, c.read.help);
  }
}

// The same words can fail differently under different rules. With --bogus --label the default
// rules stop at --bogus, while the link rules keep it and go on until --label lacks its value. An
// integer option takes the dashed word first and then rejects it as a number, so --port --label
// reports an invalid int. Hex is refused, and so is a number of twenty nines, which exceeds 64
// bits.
TEST(ClassicArgs, FirstErrorEndsTheReading) {
  const struct {
    const CommandOptions& options;
    WordRules rules;
    Words words;
    const char* error;
  } cases[] = {
      {kWithPositionals, {}, {"m", "--label"}, "argument --label: expected one argument"},
      {kWithPositionals, {}, {"--bogus", "--label"}, "unrecognized arguments: --bogus"},
      {kWithPositionals, {}, {"-v=1"}, "unrecognized arguments: -v=1"},
      {kOptionsOnly, kLinkLike, {"--label", "-x"}, "argument --label: expected one argument"},
      {kOptionsOnly, kLinkLike, {"--bogus", "--label"}, "argument --label: expected one argument"},
      {kOptionsOnly, kLinkLike, {"--port", "--label"}, "argument --port: invalid int value: '--label'"},
      {kOptionsOnly, kLinkLike, {"--port=0x10", "-h"}, "argument --port: invalid int value: '0x10'"},
      {kOptionsOnly, kLinkLike, {"--port", "99999999999999999999"}, "argument --port: invalid int value: '99999999999999999999'"},
  };
  for (const auto& c : cases) {
    const auto read = read_classic_args(c.words, with_rules(c.options, c.rules));
    ASSERT_FALSE(read.has_value()) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

// The rules as columns of the command's table: the link commands' dashed values and kept
// unknown words, chat's "--", import's optional value.
TEST(ClassicArgs, RulesComeFromTheTable) {
  // One value array serves both tables below, so the different results come from their rules and
  // positionals alone.
  static constexpr std::array<ValueOptionSpec, 2> values{{
      {.long_name = "--label"},
      {.long_name = "--auto", .optional_value = true},
  }};
  static constexpr CommandOptions link_like{
      .values = values,
      .rules = {.reader = WordReader::Classic, .unknown_words = UnknownWords::FirstKept,
                .dashed_values = DashedValues::WholeNumbersOnly}};
  static constexpr CommandOptions chat_like{.values = values, .positionals = kMessage,
                                     .rules = {.reader = WordReader::Classic, .double_dash_ends_options = false}};
  EXPECT_EQ(read_classic_args(Words{"--label", "-x"}, link_like).error(), "argument --label: expected one argument");
  EXPECT_EQ(read_classic_args(Words{"x", "--bogus"}, link_like)->unrecognized, "x");
  // With the double dash rule off and unknown words not kept, the double dash ends the reading
  // with an error instead of opening the positionals.
  EXPECT_EQ(read_classic_args(Words{"--", "m"}, chat_like).error(), "unrecognized arguments: --");
  const auto optional = read_classic_args(Words{"--auto", "-v", "m"}, chat_like);
  ASSERT_FALSE(optional.has_value());  // "-v" is no option of this table
  // At the end of the words --auto has nothing to take. That is no error, but no option is
  // recorded either.
  const auto alone = read_classic_args(Words{"m", "--auto"}, chat_like);
  ASSERT_TRUE(alone.has_value()) << alone.error();
  EXPECT_TRUE(alone->args.options.empty());
  EXPECT_EQ(read_classic_args(Words{"--auto", "m"}, chat_like)->args.options, (Values{{"--auto", "m"}}));
}

TEST(ClassicArgs, DefaultsComeFromTheTable) {
  // With no words, the reader records nothing for --port; the default appears only when
  // value_or_default looks in the table.
  const Words none;
  const auto read = read_classic_args(none, kOptionsOnly);
  ASSERT_TRUE(read.has_value());
  const Args<OptionsOnly> defaults(read->args);
  EXPECT_EQ(defaults.value_or_default(OptionsOnly::port), "5015");
  // An option with neither a value nor a default gives an empty result, not an empty string.
  EXPECT_EQ(defaults.value_or_default(OptionsOnly::label), std::nullopt);
  EXPECT_FALSE(defaults.flag(OptionsOnly::verbose));
  // A plus sign passes the whole-number check, and the value stays the text as typed, so a caller
  // that needs a number has to convert it.
  const Words given{"--port=+80", "-v"};
  const auto typed = read_classic_args(given, kOptionsOnly);
  ASSERT_TRUE(typed.has_value()) << typed.error();
  const Args<OptionsOnly> typed_args(typed->args);
  EXPECT_EQ(typed_args.value_or_default(OptionsOnly::port), "+80");
  EXPECT_TRUE(typed_args.flag(OptionsOnly::verbose));
}

}  // namespace
