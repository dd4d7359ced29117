#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "support/fixed_stdin.h"
#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client_cli/dispatch.h"

namespace {

using namespace tarnwick_core_tarn_client_cli;
using tarnwick_core_tarn_client::CommandOutput;

using Words = std::vector<std::string>;

const CommandOutput kRefusal{"", "Unsupported native tarn command.\n", 64};

// Every road that names no command, or a command whose handler is not built, refuses alike
// and sends nothing.
TEST(Dispatch, RefusesWithExit64) {
  tarnwick_test_support::ScriptedTransport transport;
  const CommandSeams seams{.transport = transport};
  const Environment env{{"TARN_DAY", "20240101"}};
  const Words call_cases[] = {{}, {"nosuch"}, {"entities"}, {"link", "join"}, {"chat"}};
  for (const Words& given : call_cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(given, " ")));
    EXPECT_EQ(dispatch_tarn_call_with_seams(given, env, "20240101", seams), kRefusal);
  }
  // The chat handler is built; without its clock and event source it cannot run.
  EXPECT_EQ(dispatch_tarn_chat_with_seams(Words{"hi"}, env, "20240101", seams),
            (CommandOutput{"", "tarn: native chat runtime is unavailable.\n", 1}));
  EXPECT_TRUE(transport.requests().empty());
  // Import and notify are built too: they answer for themselves, whatever seams they lack.
  EXPECT_NE(dispatch_tarn_import_with_seams(Words{"a.m4a"}, env, "20240101", seams), kRefusal);
  EXPECT_NE(dispatch_tarn_notify_with_seams(Words{"hi"}, env, "20240101", seams), kRefusal);
}

// A built handler gets the words after its command words and the seams it was handed.
TEST(Dispatch, BuiltHandlerGetsItsWordsAndSeams) {
  tarnwick_test_support::ScriptedTransport transport;
  const CommandSeams seams{.transport = transport};
  const Words words = {"entities", "search", "Ada"};
  const CommandOutput out = dispatch_tarn_call_with_seams(words, {}, "20240101", seams);
  EXPECT_EQ(out, (CommandOutput{"", "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n", 1}));
  ASSERT_EQ(transport.requests().size(), 1u);
  EXPECT_EQ(transport.requests()[0].path, "/app/entities/api/search");
}

struct LinkCase {
  Words words;
  std::optional<Words> resident_argv;  // absent: a buffered outcome (today, the refusal)
};

const LinkCase kLink[] = {
    {{"link", "serve", "--port", "5020"}, Words{"--port", "5020"}},
    {{"serve", "--label", "home"}, Words{"--label", "home"}},
    {{"link", "serve"}, Words{}},
    {{"link", "status"}, std::nullopt},
    {{"link"}, std::nullopt},
    {{}, std::nullopt},
    {{"link", "Serve"}, std::nullopt},
};

TEST(Dispatch, LinkHandsBackTheResidentHandler) {
  tarnwick_test_support::ScriptedTransport transport;
  const LinkSeams seams{.transport = transport};
  for (const LinkCase& c : kLink) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    LinkDispatch dispatch = dispatch_tarn_link_with_seams(c.words, {}, "20240101", seams);
    if (c.resident_argv) {
      auto* resident = std::get_if<ResidentDispatch>(&dispatch.value);
      ASSERT_NE(resident, nullptr);
      EXPECT_EQ(resident->argv, *c.resident_argv);
      EXPECT_NE(resident->handler, nullptr);
    } else {
      auto* output = std::get_if<CommandOutput>(&dispatch.value);
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(*output, kRefusal);
    }
  }
  // `link join` is buffered: its handler answers at once (here without a pairing seam).
  LinkDispatch join = dispatch_tarn_link_with_seams(Words{"link", "join", "--code", "c"}, {}, "20240101", seams);
  auto* output = std::get_if<CommandOutput>(&join.value);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(*output, (CommandOutput{.stdout_text = "", .stderr_text = "Link pairing seam is unavailable.\n", .exit_code = 1}));
}

TEST(Dispatch, LinkInvocationCarriesTheLinkSeams) {
  tarnwick_test_support::ScriptedTransport transport;
  tarnwick_test_support::FixedStdin stdin_source(std::optional<std::string>("in"));
  const LinkSeams seams{
      .transport = transport, .journal_root = std::filesystem::path("/j"), .stdin_source = &stdin_source};
  const auto invocation = link_invocation({"--port", "1"}, {{"A", "b"}}, "20240102", seams);
  EXPECT_EQ(invocation.argv, (Words{"--port", "1"}));
  EXPECT_EQ(invocation.env.at("A"), "b");
  EXPECT_EQ(stdin_source.reads, 0);  // handed on, not read
  EXPECT_EQ(invocation.piped_stdin(8).value(), std::optional<std::string>("in"));
  EXPECT_EQ(invocation.today, "20240102");
  EXPECT_EQ(&invocation.transport, &transport);
  EXPECT_EQ(invocation.journal_root, std::filesystem::path("/j"));
  EXPECT_EQ(invocation.chat_events, nullptr);
  EXPECT_EQ(invocation.notifications, nullptr);
  EXPECT_EQ(invocation.build_identity, nullptr);
}

}  // namespace
