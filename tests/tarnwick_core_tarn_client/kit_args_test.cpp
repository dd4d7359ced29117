/*
 * Tests how command words are sorted into options, flags and positionals by a table of constant
 * specs. parse_args does the reading and records each spelling under its long name; parse and
 * parse_checked run it from an invocation's record and turn a bad word into a command output. Args
 * then answers typed lookups on the result through keys that hold positions in the table. Repeated
 * options and flags are all recorded, and the single-value lookups take the last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_output_printer.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/kit/args.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using Words = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A command's table as the generated command header builds one: constant arrays of option entries.
constexpr ValueOptionSpec kValueOptions[] = {{"--facet", "-f"}, {"--query", "-q"}, {"--limit", "-n"}, {"--kinds", ""}};
// The fields are the long name, the short name, the negated name and the state when the flag is
// not given. An empty string means that the spelling does not exist.
constexpr FlagSpec kCommit{"--commit", "", "--no-commit", false};
constexpr FlagSpec kKeep{"--keep-source-as-aka", "", "--no-keep-source-as-aka", true};
constexpr FlagSpec kYes{"--yes", "-y", "", false};
constexpr FlagSpec kJson{"--json", "", "", false};
constexpr FlagSpec kFlags[] = {kCommit, kKeep, kYes, kJson};
constexpr CommandOptions kOptions{kValueOptions, kFlags};
// Its parameters as a generated record names them: the first positional required, the second not.
struct Sample {
  static constexpr const CommandOptions& table = kOptions;
  // The numbers are indexes into kValueOptions, so kinds is 3 because --limit sits at 2 without a
  // key. Reordering the table without changing these keys would make lookups read another option.
  static constexpr ValueKey<Sample, Need::Optional> facet{0}, query{1}, kinds{3};
  // These index kFlags in the same way, while the positional keys below count the words that are
  // neither options nor flags.
  static constexpr FlagKey<Sample> commit{0}, keep{1}, yes{2};
  static constexpr PositionalKey<Sample, Need::Required> first{0};
  static constexpr PositionalKey<Sample, Need::Optional> second{1};
};

// A plainer table: no short spelling of --query, one flag with neither short nor negated form.
constexpr ValueOptionSpec kPlainValueOptions[] = {{"--facet", "-f"}, {"--query"}, {"--limit", "-n"}};
constexpr FlagSpec kPlainFlags[] = {kJson};
constexpr CommandOptions kPlainOptions{kPlainValueOptions, kPlainFlags};

// Expected contents of the parse result. Options and flags are lists of pairs, not maps, so that
// order and repeats can be compared.
struct ParseCase {
  Words words;
  Words positionals;
  Pairs options;
  std::vector<std::pair<std::string, bool>> flags;
};

// A joined value is split at the first equals sign, so --facet=a=b gives a=b. A separate value is
// the next word whatever it looks like: --query takes --json as its value, and no flag is
// recorded. The empty word counts as a positional, although --kinds has an empty short spelling
// that it could be mistaken for.
const ParseCase kParse[] = {
    {{"--facet=work"}, {}, {{"--facet", "work"}}, {}},
    {{"-f=work"}, {}, {{"--facet", "work"}}, {}},
    {{"-f", "work"}, {}, {{"--facet", "work"}}, {}},
    {{"--facet="}, {}, {{"--facet", ""}}, {}},
    {{"--facet=a=b"}, {}, {{"--facet", "a=b"}}, {}},
    {{"--query", "--json"}, {}, {{"--query", "--json"}}, {}},
    {{"-n", "-5"}, {}, {{"--limit", "-5"}}, {}},
    {{"Ada", "", "--json", "Bob"}, {"Ada", "", "Bob"}, {}, {{"--json", true}}},
    {{"--commit", "--no-commit"}, {}, {}, {{"--commit", true}, {"--commit", false}}},
    {{"-y"}, {}, {}, {{"--yes", true}}},
    {{"--kinds", "a", "--kinds", "b"}, {}, {{"--kinds", "a"}, {"--kinds", "b"}}, {}},
};

TEST(ParseArgs, RecordsUnderTheLongName) {
  for (const ParseCase& c : kParse) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto parsed = parse_args(c.words, kOptions);
    // Stops here on failure, because the checks below dereference the result.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->positionals, c.positionals);
    EXPECT_EQ(parsed->options, c.options);
    EXPECT_EQ(parsed->flags, c.flags);
  }
}

// The last field defaults to Accept, so only the rows about refused positionals need to set it.
struct ErrorCase {
  Words words;
  std::string error;
  Positionals positionals = Positionals::Accept;
};

// A flag takes no joined value, so --json=true is unknown as a whole word. Long names are not
// completed from a prefix, and a short name does not take a value stuck to it, as -qfoo shows. A
// lone dash, a double dash and a negative number are unknown options here, not positionals.
const ErrorCase kErrors[] = {
    {{"-n"}, "Error: option -n requires an argument."},
    {{"Ada", "--facet"}, "Error: option --facet requires an argument."},
    {{"--json=true"}, "Error: unknown option --json=true."},
    {{"-"}, "Error: unknown option -."},
    {{"--"}, "Error: unknown option --."},
    {{"-5"}, "Error: unknown option -5."},
    {{"-qfoo"}, "Error: unknown option -qfoo."},
    {{"--fac", "x"}, "Error: unknown option --fac."},
    {{"--nope=1"}, "Error: unknown option --nope=1."},
    {{"word"}, "Error: unexpected argument word.", Positionals::Refuse},
    {{""}, "Error: unexpected argument .", Positionals::Refuse},
    // The first failing word decides.
    {{"--bad", "-n"}, "Error: unknown option --bad."},
};

TEST(ParseArgs, StopsAtTheFirstBadWord) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // Each row has to give the same error with both tables, so rows may use only spellings on
    // which the two agree. -q alone would not do, since the plain table lacks it.
    for (const CommandOptions* options : {&kOptions, &kPlainOptions}) {
      // The shared tables are constants, so the rule is set on a copy.
      CommandOptions table = *options;
      table.rules.positionals = c.positionals;
      auto parsed = parse_args(c.words, table);
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// A handler's parse: the words of its invocation, and a bad word as its whole outcome.
TEST(ParseArgs, CommandArgs) {
  // An invocation needs a transport, but nothing is scripted on this one because parsing sends no
  // request.
  tarnwick_test_support::ScriptedTransport transport;
  using tarnwick_core_tarn_client::command_table::CommandRecord;
  const CommandRecord record{.options = &kOptions};
  const tarnwick_core_tarn_client::CommandInvocation good{
      .argv = {"-f", "work", "x"}, .record = &record, .transport = transport};
  auto parsed = parse<Sample>(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->value(Sample::facet), "work");
  EXPECT_EQ(parsed->word(Sample::first), "x");
  const tarnwick_core_tarn_client::CommandInvocation bad{
      .argv = {"x", "--json=1"}, .record = &record, .transport = transport};
  // The handler can return this output as it is: the parser's message with a newline added, in the
  // second field, and 1 as the last field.
  EXPECT_EQ(parse<Sample>(bad).error(),
            (tarnwick_core_tarn_client::CommandOutput{"", "Error: unknown option --json=1.\n", 1}));
  static constexpr CommandOptions kRefusing{.values = kValueOptions, .flags = kFlags,
                                            .rules = {.positionals = Positionals::Refuse}};
  const CommandRecord refusing_record{.options = &kRefusing};
  const tarnwick_core_tarn_client::CommandInvocation refused{
      .argv = {"-f", "work", "x"}, .record = &refusing_record, .transport = transport};
  // Here -f takes work as its value, which leaves x as the first positional and so the word named
  // in the error.
  EXPECT_EQ(parse_checked(refused).error(),
            (tarnwick_core_tarn_client::CommandOutput{"", "Error: unexpected argument x.\n", 1}));
}

// A pair of flags of which exactly one must be on is checked before the handler runs, on a
// record that requires no word as on one that does.
TEST(ParseArgs, ExactlyOneOfAPairOfFlags) {
  tarnwick_test_support::ScriptedTransport transport;
  using tarnwick_core_tarn_client::command_table::CommandRecord;
  // The two names are the long spellings, yet -y satisfies the rule as well, because flags are
  // recorded under the long name before the check.
  static constexpr WordRules kPair{.one_flag_of = {"--commit", "--yes"}};
  static constexpr CommandOptions kRequiresNothing{.values = kValueOptions, .flags = kFlags, .rules = kPair};
  // The same pair under a different rule for missing words, to show that the check does not depend
  // on that rule.
  static constexpr CommandOptions kBare{
      .values = kValueOptions, .flags = kFlags,
      .rules = {.missing = MissingWords::Bare, .one_flag_of = {"--commit", "--yes"}}};
  struct Case {
    Words argv;
    bool refused;
  };
  // The final state of each flag counts, not whether it was mentioned. --commit followed by
  // --no-commit leaves both flags off and is refused just like no words at all.
  const Case cases[] = {
      {{}, true}, {{"--commit"}, false}, {{"-y"}, false}, {{"--commit", "-y"}, true}, {{"--commit", "--no-commit"}, true},
  };
  // The message is the same whether none or both are on, so one expected output serves every
  // refused row.
  const tarnwick_core_tarn_client::CommandOutput refusal{"", "Error: Exactly one of --commit or --yes is required.\n", 1};
  for (const CommandOptions* options : {&kRequiresNothing, &kBare}) {
    const CommandRecord record{.options = options};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.argv));
      const tarnwick_core_tarn_client::CommandInvocation invocation{
          .argv = c.argv, .record = &record, .transport = transport};
      auto parsed = parse_checked(invocation);
      EXPECT_EQ(!parsed, c.refused);
      if (!parsed) {
        EXPECT_EQ(parsed.error(), refusal);
      }
    }
  }
}

TEST(ParseArgs, Lookups) {
  // Two spellings of --facet, a flag turned on and then off, one positional and a repeated
  // --kinds: enough for each lookup to show how it treats repeats.
  const Words words = {"--facet", "a", "-f", "b", "--commit", "--no-commit", "x", "--kinds", "k1", "--kinds", "k2"};
  auto read = parse_args(words, kOptions);
  ASSERT_TRUE(read);
  // The parse result is moved into Args, so read must not be used after this line.
  const Args<Sample> parsed(std::move(*read));
  // The last value wins across spellings: -f b comes after --facet a.
  EXPECT_EQ(parsed.value(Sample::facet), "b");
  EXPECT_EQ(parsed.value(Sample::query), std::nullopt);
  EXPECT_EQ(parsed.values(Sample::kinds), (Words{"k1", "k2"}));
  EXPECT_FALSE(parsed.flag(Sample::commit));
  // flag_given tells a flag that was turned off from one that was never written. Here it holds
  // false, while for keep below it is empty even though flag returns the default, true.
  EXPECT_EQ(parsed.flag_given(Sample::commit), false);
  EXPECT_EQ(parsed.flag_states(Sample::commit), (std::vector<bool>{true, false}));
  EXPECT_TRUE(parsed.flag(Sample::keep));  // default on
  EXPECT_EQ(parsed.flag_given(Sample::keep), std::nullopt);
  EXPECT_FALSE(parsed.flag(Sample::yes));
  EXPECT_EQ(parsed.word(Sample::first), "x");
  // An absent optional word compares equal to null, so a caller has to test it before use.
  EXPECT_EQ(parsed.word(Sample::second), nullptr);
  // words_from includes the word at the key's own position, and starting past the last word gives
  // an empty list.
  EXPECT_EQ(parsed.words_from(Sample::first).size(), 1u);
  EXPECT_TRUE(parsed.words_from(Sample::second).empty());

  // The reverse order turns commit on, and the negated spelling overrides a default of true.
  auto reversed = parse_args(Words{"--no-commit", "--commit", "--no-keep-source-as-aka"}, kOptions);
  ASSERT_TRUE(reversed);
  const Args<Sample> reversed_args(std::move(*reversed));
  EXPECT_TRUE(reversed_args.flag(Sample::commit));
  EXPECT_FALSE(reversed_args.flag(Sample::keep));
}

// Every spelling is recorded under the long name, in the order written; a value that looks like
// an option is still the value, an empty joined value counts, and a flag without a negated
// spelling in the table knows none.
TEST(ParseArgs, RecordsInWrittenOrder) {
  // --from has no short name; the member left out is empty, like the one written as an empty
  // string in the flags below.
  static constexpr ValueOptionSpec values[] = {{"--day", "-d"}, {"--from"}};
  static constexpr FlagSpec flags[] = {{"--json", "", ""}, {"--yes", "-y", ""}};
  static constexpr CommandOptions options{values, flags};
  // --from takes --to as its value, so --to is never looked up, although the table has no such
  // option. The final --from= then records an empty value, which replaces --to as the last value.
  const Words words = {"-d", "1", "--day=2", "--from", "--to", "-y", "pos", "--from="};
  auto parsed = parse_args(words, options);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->options, (Pairs{{"--day", "1"}, {"--day", "2"}, {"--from", "--to"}, {"--from", ""}}));
  EXPECT_EQ(parsed->flags, (std::vector<std::pair<std::string, bool>>{{"--yes", true}}));
  EXPECT_EQ(parsed->positionals, (Words{"pos"}));
  EXPECT_EQ(parsed->last_value("--day"), "2");
  EXPECT_EQ(parsed->last_value("--from"), "");
  EXPECT_EQ(parsed->last_state("--yes"), true);
  // last_state works on what was recorded and has no default to fall back on, so an unwritten flag
  // gives an empty result instead of false.
  EXPECT_EQ(parsed->last_state("--json"), std::nullopt);
  EXPECT_EQ(parse_args(Words{"--no-json"}, options).error(), "Error: unknown option --no-json.");
}

}  // namespace
