// `transcripts read` refuses before any request: each argument error, in-process through the
// command table with a transport that records every request.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/aggregate.h"

namespace {

using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;

// One refused command line: its arguments from the day on, the error line without its newline, and
// the environment, empty unless a row sets it.
struct RefusalCase {
  std::vector<std::string> args;
  std::string err;
  std::map<std::string, std::string> env{};
};

TEST(TranscriptsReadRefusals, AnswerBeforeAnyRequest) {
  const std::string words[] = {"transcripts", "read"};
  // Finds the handler through the aggregate lookup, so the refusals are checked on that path too.
  const auto match = tarnwick_core_tarn_client::aggregate::handler_for(words);
  // Stops the test if the words are unknown, because match is dereferenced in every row below.
  ASSERT_TRUE(match);
  const std::string mix = "Error: Cannot mix --segment, --segments, and --start/--length.";
  const std::string sources = "Error: Cannot mix --full/--raw with individual source flags.";
  // A day that is an empty string is treated like none at all, whether it comes from the argument
  // or from TARN_DAY. "ééé" has three characters but six bytes in UTF-8, so a check of the byte
  // length alone would let it pass as HHMMSS. A lone "+" has no digits and is no integer.
  const RefusalCase cases[] = {
      {{}, "Error: day is required (pass as argument or set TARN_DAY)."},
      {{""}, "Error: day is required (pass as argument or set TARN_DAY).", {{"TARN_DAY", ""}}},
      {{"d", "--max", "-1"}, "Error: option --max requires an integer."},
      {{"d", "--max", ""}, "Error: option --max requires an integer."},
      {{"d", "--max", "18446744073709551616"}, "Error: option --max requires an integer."},
      {{"d", "--full", "--raw", "--agents"}, "Error: Cannot use --full and --raw together."},
      {{"d", "--full", "--agents"}, sources},
      {{"d", "--raw", "--screen"}, sources},
      {{"d", "--start", "090000"}, mix, {{"TARN_SEGMENT", ""}}},
      {{"d", "--segment", "s", "--segments", "a"}, mix},
      {{"d", "--segments", "a", "--length", "5"}, mix},
      {{"d", "--length", "x"}, "Error: option --length requires an integer."},
      {{"d", "--length", "+"}, "Error: option --length requires an integer."},
      {{"d", "--start", "0930", "--length", "30"}, "Error: start time must be HHMMSS."},
      {{"d", "--start", "ééé", "--length", "30"}, "Error: start time must be HHMMSS."},
      {{"d", "-s", "x"}, "Error: unknown option -s."},
      {{"d", "--full=1"}, "Error: unknown option --full=1."},
      {{"d", "--max"}, "Error: option --max requires an argument."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    tarnwick_test_support::ScriptedTransport transport;
    // No record is set here, so these refusals must not depend on one.
    const CommandInvocation invocation{.argv = c.args, .env = c.env, .transport = transport};
    EXPECT_EQ(match->handler(invocation), (CommandOutput{"", c.err + "\n", 1}));
    // Checked in addition to the output, because a handler that sent a request first could still
    // end with the same error text.
    EXPECT_TRUE(transport.requests().empty());
  }
}

}  // namespace
