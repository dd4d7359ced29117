// The kit's "as typed" forms: an option given empty still counts, and the joined form limited
// to long spellings; and the JSON reader's message for text that is not one document.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/kit/env_defaults.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::CommandOutput;

TEST(TypedDefaults, GivenOptionCountsEvenEmpty) {
  const struct {
    std::optional<std::string> given;
    Environment env;
    // The two lookups part only on a variable that is set but empty: typed_or_env treats it as
    // unset, typed_or_set_env returns the empty text. Both return an empty typed value without
    // looking further.
    std::optional<std::string> typed_or_env_value, typed_or_set_env_value;
  } cases[] = {
      {"a", {{"V", "b"}}, "a", "a"},
      {"", {{"V", "b"}}, "", ""},
      {std::nullopt, {{"V", "b"}}, "b", "b"},
      {std::nullopt, {{"V", ""}}, std::nullopt, ""},
      {std::nullopt, {{"W", "b"}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typed_or_env(c.given, c.env, "V"), c.typed_or_env_value);
    EXPECT_EQ(typed_or_set_env(c.given, c.env, "V"), c.typed_or_set_env_value);
  }
  // The empty argument wins over the variable here, whereas facet_or_env would fall back to home.
  EXPECT_EQ(facet_as_typed_or_env("", {{"TARN_FACET", "home"}}), "");
  EXPECT_EQ(facet_as_typed_or_env(std::nullopt, {{"TARN_FACET", "home"}}), "home");
  EXPECT_EQ(facet_as_typed_or_env(std::nullopt, {{"TARN_FACET", ""}}).error(),
            (CommandOutput{"", "Error: facet is required (pass as argument or set TARN_FACET).\n", 1}));
  // An empty typed day is a value, so no error comes back even with nothing in the environment.
  EXPECT_EQ(day_as_typed_or_env("", {}), "");
  EXPECT_EQ(day_as_typed_or_env(std::nullopt, {{"TARN_DAY", ""}}).error(),
            (CommandOutput{"", "Error: day is required (pass as argument or set TARN_DAY).\n", 1}));
}

TEST(TypedDefaults, JoinedFormForLongSpellingsOnly) {
  static constexpr ValueOptionSpec values[] = {{"--day", "-d"}};
  static constexpr CommandOptions options{values};
  const std::string joined_long[] = {"--day=1"};
  const std::string joined_short[] = {"-d=1"};
  // By default the joined form works for the short spelling too, and the value is found under the
  // long name whichever spelling was typed.
  EXPECT_EQ(parse_args(joined_short, options)->last_value("--day"), "1");
  // The same rule as a column of the command's table.
  static constexpr CommandOptions long_only{.values = values, .rules = {.joined = JoinedForm::LongOnly}};
  EXPECT_EQ(parse_args(joined_long, long_only)->last_value("--day"), "1");
  // Under the long-only rule the whole word is reported as an unknown option; it is not split at
  // the equals sign.
  EXPECT_EQ(parse_args(joined_short, long_only).error(), "Error: unknown option -d=1.");
}

TEST(TypedDefaults, TheTableRefusesPositionalsWhereItSaysSo) {
  static constexpr ValueOptionSpec values[] = {{"--day", "-d"}};
  // Refusal is a setting of the table, so parse_args itself reports the stray word and the command
  // needs no check of its own.
  static constexpr CommandOptions refusing{.values = values, .rules = {.positionals = Positionals::Refuse}};
  const std::string words[] = {"--day", "1", "extra"};
  EXPECT_EQ(parse_args(words, refusing).error(), "Error: unexpected argument extra.");
  // The word 1 is consumed as the value of --day, which leaves extra as the one positional.
  EXPECT_EQ(parse_args(words, CommandOptions{.values = values})->positionals, std::vector<std::string>{"extra"});
}

TEST(ReadJsonDocument, GivesTheReadersMessage) {
  // Whitespace around the document is allowed.
  EXPECT_EQ(tarnwick_core_tarn_client::read_json_document(" [1] ").value(), tarnwick_core_tarn_client::JsonValue({1}));
  // Refused are an empty text, an unclosed object, text after a complete document, and a byte
  // order mark in front of one.
  for (const char* text : {"", "{", "[1] x", "\xEF\xBB\xBF{}"}) {
    const auto value = tarnwick_core_tarn_client::read_json_document(text);
    ASSERT_FALSE(value.has_value()) << text;
    // The message must tell where reading stopped; the exact column is left open.
    EXPECT_NE(value.error().find("line 1, column"), std::string::npos) << value.error();
  }
}

}  // namespace
