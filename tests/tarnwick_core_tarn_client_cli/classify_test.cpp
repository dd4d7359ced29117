/*
 * Checks in two tables how a command line is sorted by its leading words. evaluate_args takes the
 * whole line and says which kind of command it is, along with the words that go with that kind.
 * resolve_call_command takes the words after `call` and finds the command record whose name is
 * their longest matching prefix. Both tests loop over their table and trace the joined words, so a
 * failure names its row.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client_cli/classify.h"

namespace {

using namespace tarnwick_core_tarn_client_cli;

using Words = std::vector<std::string>;

// `expected` is compared whole, so a row pins both the kind chosen and the words it carries.
struct ClassifyCase {
  Words args;
  EvaluatedArgs expected;
};

// A Call carries just the command's name: "Ada" and "--limit 3" are dropped. NotNative keeps the
// arguments too but loses a leading `call`, so `call link serve` and `link serve` give the same
// value. Chat, Import and Notify drop their own first word, and Moved keeps just the name.
// Matching is case-sensitive, and a byte that is not UTF-8 passes through unchanged.
const ClassifyCase kClassify[] = {
    {{}, NotNative{}},
    {{"call", "entities", "search", "Ada"}, Call{{"entities", "search"}}},
    {{"call", "entities", "search", "Ada", "--limit", "3"}, Call{{"entities", "search"}}},
    {{"call", "settings", "keys", "set", "OPENAI_API_KEY", "v"}, Call{{"settings", "keys", "set"}}},
    {{"call", "settings", "show", "extra"}, Call{{"settings", "show"}}},
    {{"call", "link", "observer-pause"}, Call{{"link", "observer-pause"}}},  // "local"
    {{"call", "link", "private-link", "status"}, Call{{"link", "private-link", "status"}}},
    {{"call", "link", "private-link"}, NotNative{{"link", "private-link"}}},
    {{"call", "link", "join", "--code", "x"}, NotNative{{"link", "join", "--code", "x"}}},
    {{"call", "link", "serve"}, NotNative{{"link", "serve"}}},
    {{"call", "chat", "start", "--summary", "s"}, Call{{"chat", "start"}}},
    {{"call", "chat"}, NotNative{{"chat"}}},
    {{"call", "chat", "hello"}, NotNative{{"chat", "hello"}}},
    {{"call", "identity"}, Moved{"identity"}},
    {{"call", "navigate", "to", "somewhere"}, Moved{"navigate"}},
    {{"call"}, NotNative{}},
    {{"call", "nosuch", "verb"}, NotNative{{"nosuch", "verb"}}},
    {{"call", "journal", "status"}, NotNative{{"journal", "status"}}},
    {{"call", "entities"}, NotNative{{"entities"}}},
    {{"call", "Entities", "search"}, NotNative{{"Entities", "search"}}},
    {{"call", "entities", "search", "\xff"}, NotNative{{"entities", "search", "\xff"}}},
    {{"chat", "hello", "there"}, Chat{{"hello", "there"}}},
    {{"chat"}, Chat{{}}},
    {{"import", "a.m4a"}, Import{{"a.m4a"}}},
    {{"notify", "--title", "t", "hi"}, Notify{{"--title", "t", "hi"}}},
    {{"link", "serve"}, NotNative{{"link", "serve"}}},
    {{"status"}, NotNative{{"status"}}},
    {{"CALL", "entities", "search"}, NotNative{{"CALL", "entities", "search"}}},
};

TEST(EvaluateArgs, Classifies) {
  for (const ClassifyCase& c : kClassify) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    EXPECT_EQ(evaluate_args(c.args), c.expected);
  }
}

struct ResolveCase {
  Words words;
  Words matched;  // empty: nothing found
};

// `settings keys` finds nothing because a group of commands is not itself a command, while
// `settings show keys` stops at two words and leaves the third as an argument.
const ResolveCase kResolve[] = {
    {{"entities", "search", "Ada", "--limit", "3"}, {"entities", "search"}},
    {{"settings", "keys", "set", "K", "V"}, {"settings", "keys", "set"}},
    {{"settings", "keys"}, {}},
    {{"settings", "show", "keys"}, {"settings", "show"}},
    {{"thinking", "local", "status", "--json"}, {"thinking", "local", "status"}},
    // `chat` and `link join` name records of other surfaces; shorter prefixes are tried.
    {{"chat"}, {}},
    {{"link", "join"}, {}},
    {{"identity", "a", "b", "c"}, {"identity"}},
    {{"navigate"}, {"navigate"}},
    {{}, {}},
    {{"nosuch"}, {}},
};

TEST(ResolveCallCommand, LongestPrefixOfTheCallSurface) {
  for (const ResolveCase& c : kResolve) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    auto command = resolve_call_command(c.words);
    // Must be an ASSERT: the row's expectation and the result have to agree before the record is
    // read.
    ASSERT_EQ(command.has_value(), !c.matched.empty());
    // Rows that expect nothing end here, since there is no record to look at.
    if (!command) continue;
    EXPECT_EQ(command->matched_words, c.matched.size());
    EXPECT_EQ(command->record->surface, tarnwick_core_tarn_client::command_table::Surface::Call);
    // The count alone could be right for the wrong record, so its words are compared as well.
    EXPECT_TRUE(std::ranges::equal(command->record->words, c.matched));
  }
}

}  // namespace
