// `transcripts read` in-process, through the command table with a transport that records every
// request: the query each option combination sends, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "tarnwick_core_tarn_client/transport.h"
#include "support/handler_record.h"

namespace {

using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;

// Looks the handler up by its command words, as the command table would, instead of naming the
// function. The static local does this once and keeps its own copy, so the returned reference
// stays valid for the rest of the run.
const tarnwick_core_tarn_client::command_table::BufferedHandler& read_handler() {
  static const auto handler = [] {
    const std::string words[] = {"transcripts", "read"};
    return tarnwick_core_tarn_client::command_table::handler_for(words)->handler;
  }();
  return handler;
}

struct QueryCase {
  std::vector<std::string> args;  // after the day
  std::string query;
  // The default lets a row leave the environment out; most rows need none.
  std::map<std::string, std::string> env{};
};

TEST(TranscriptsReadHandler, SendsTheQueryOfItsOptions) {
  // The source flags sent when no source option is given.
  const std::string sources = "transcripts=1&percepts=0&agents=1";
  // --length counts minutes from the start, or from midnight without one, and wraps around the
  // day: 23:30 plus 60 gives 003000, and 00:00 minus 30 gives 233000. The wrap must not overflow:
  // 9223372036854775807 modulo the 1440 minutes of a day is 1087, which is 18:07. A start without
  // a length runs to 235959 and is sent as typed. An environment variable set to an empty string
  // still counts as set, and an option, even an empty one, wins over it.
  const QueryCase cases[] = {
      {{"--length=60", "--start", "233000"}, sources + "&end=003000&start=233000"},
      {{"--length", "-30", "--start", "000000"}, sources + "&end=233000&start=000000"},
      {{"--length", "9223372036854775807"}, sources + "&end=180700&start=000000"},
      {{"--length", "-9223372036854775808"}, sources + "&end=055200&start=000000"},
      {{"--start", "0930"}, sources + "&end=235959&start=0930"},
      {{"--start", "1", "--start", "2"}, sources + "&end=235959&start=2"},
      {{"--stream", "cam"}, sources},
      {{"--segment", "s1"}, sources + "&segment=s1&stream=", {{"TARN_STREAM", ""}}},
      {{"--segment", ""}, sources + "&segment=", {{"TARN_SEGMENT", "env"}}},
      {{}, sources + "&segment=", {{"TARN_SEGMENT", ""}}},
      {{"--segments", "a b"}, sources + "&segments=a+b"},
      {{"--full"}, "transcripts=1&percepts=1&agents=1"},
      {{"--raw"}, "transcripts=1&percepts=1&agents=0"},
      {{"--screen"}, "transcripts=0&percepts=1&agents=0"},
      {{"--transcripts"}, "transcripts=1&percepts=0&agents=0"},
      {{"--audio", "--agents"}, "transcripts=1&percepts=0&agents=1"},
      {{"--percepts", "--agents"}, "transcripts=0&percepts=1&agents=1"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    tarnwick_test_support::ScriptedTransport transport;
    transport.reply(200, R"({"markdown": "m"})");
    std::vector<std::string> argv = {"20250101"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandInvocation invocation{.argv = argv, .record = &tarnwick_test_support::record_of(read_handler()), .env = c.env, .transport = transport};
    EXPECT_EQ(read_handler()(invocation), (CommandOutput{"m\n", "", 0}));
    ASSERT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(transport.requests()[0].path, "/app/transcripts/api/read/20250101");
    // The comparison covers the order of the parameters and their encoding, so "a b" has to arrive
    // as a+b.
    EXPECT_EQ(tarnwick_core_tarn_client::encode_query(transport.requests()[0].query), c.query);
  }
}

// The limit counts bytes of the text, without the newline added after it. Zero means no limit, and
// a limit equal to the 12 bytes cuts nothing and prints no note. When the text is cut, the note
// goes to standard error and gives the full size, so standard output holds only the text. A plus
// sign is accepted, a minus sign is not.
TEST(TranscriptsReadHandler, MaxBytes) {
  const struct {
    std::string max;
    CommandOutput out;
  } cases[] = {
      {"0", {"abcdefghijkl\n", "", 0}},
      {"+10", {"abcdefghij\n", "[truncated: 12 bytes total, --max 10]\n", 0}},
      {"12", {"abcdefghijkl\n", "", 0}},
      {"-1", {"", "Error: option --max requires an integer.\n", 1}},
      {"", {"", "Error: option --max requires an integer.\n", 1}},
  };
  for (const auto& c : cases) {
    tarnwick_test_support::ScriptedTransport transport;
    transport.reply(200, R"({"markdown": "abcdefghijkl"})");
    const CommandInvocation invocation{.argv = {"20250101", "--max", c.max}, .record = &tarnwick_test_support::record_of(read_handler()), .transport = transport};
    EXPECT_EQ(read_handler()(invocation), c.out) << c.max;
  }
}

struct RefusalCase {
  std::vector<std::string> args;
  // Without the final newline, which the comparison adds.
  std::string err;
  std::map<std::string, std::string> env{};
};

// Where several rules are broken, the order of the checks shows: --full with --raw is reported
// before either is found to clash with --agents. An empty TARN_SEGMENT counts as a chosen segment
// and so clashes with --start. 18446744073709551616 is 2 to the power 64, one more than an
// unsigned 64-bit value holds. "0930" is refused only because a length needs a full start time to
// count from.
TEST(TranscriptsReadHandler, RefusesBeforeAnyRequest) {
  const std::string mix = "Error: Cannot mix --segment, --segments, and --start/--length.";
  const std::string sources = "Error: Cannot mix --full/--raw with individual source flags.";
  const RefusalCase cases[] = {
      {{}, "Error: day is required (pass as argument or set TARN_DAY)."},
      {{""}, "Error: day is required (pass as argument or set TARN_DAY).", {{"TARN_DAY", ""}}},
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
    // Nothing is scripted, since no refusal may get as far as needing a reply.
    tarnwick_test_support::ScriptedTransport transport;
    const CommandInvocation invocation{.argv = c.args, .record = &tarnwick_test_support::record_of(read_handler()), .env = c.env, .transport = transport};
    EXPECT_EQ(read_handler()(invocation), (CommandOutput{"", c.err + "\n", 1}));
    EXPECT_TRUE(transport.requests().empty());
  }
}

}  // namespace
