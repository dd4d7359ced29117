// Chat start at handler level: the validation order and the body it sends.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace chat = handlers::chat_start;

// Since chars(80) is 160 bytes, a limit that counted bytes would reject it, so the length rows
// prove that characters are counted.
std::string chars(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "é";  // two bytes, one character
  return out;
}

// The smallest argument list that passes validation. Rows add to it through valid_and, so each
// differs from a good command in one point.
const std::vector<std::string> kValid = {"--summary", "s", "--dedupe", "d", "--trigger-talent", "t", "--since-ts", "5"};

// The extra words go at the end, where a repeated option overrides the earlier value: adding
// "--since-ts 0" replaces the 5.
std::vector<std::string> valid_and(std::vector<std::string> more) {
  std::vector<std::string> words = kValid;
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The caller owns the transport, so it can script a reply beforehand and inspect the requests
// after the handler returns.
CommandOutput run(std::vector<std::string> words, ScriptedTransport& transport) {
  CommandInvocation invocation{.argv = std::move(words), .record = &tarnwick_test_support::record_of(&chat::start), .transport = transport};
  return chat::start(invocation);
}

// When several values are bad, only the first error is reported, so each row also shows which
// checks come earlier.
TEST(ChatStart, ValidationOrder) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The order is summary, message length, dedupe, trigger_talent, since_ts. A blank summary with
  // "--since-ts 0" therefore reports the summary. Required values count as missing when they hold
  // only whitespace, U+3000 included. Lengths are taken after trimming: 500 characters inside
  // spaces pass and the next check fails, while 81 inside spaces are too many. For since_ts, a
  // leading space, trailing letters, a bare sign or a value past the signed 64-bit range all give
  // the same error as zero. Parse errors come out in their own wording.
  const Case cases[] = {
      {{}, "Error: summary is required"},
      {{"--summary", " \t ", "--since-ts", "0"}, "Error: summary is required"},
      {{"--summary", "\u3000"}, "Error: summary is required"},
      {{"--summary", fmt::format(" {} ", chars(81))}, "Error: summary must be 80 characters or fewer"},
      {{"--summary", "s", "--message", chars(501)}, "Error: message must be 500 characters or fewer"},
      {{"--summary", "s", "--message", fmt::format(" {} ", chars(500))}, "Error: dedupe is required"},
      {{"--summary", "s", "--dedupe", "  "}, "Error: dedupe is required"},
      {{"--summary", "s", "--dedupe", "d"}, "Error: trigger_talent is required"},
      {{"--summary", "s", "--dedupe", "d", "--trigger-talent", "\n"}, "Error: trigger_talent is required"},
      {{"--summary", "s", "--dedupe", "d", "--trigger-talent", "t"}, "Error: since_ts must be positive"},
      {valid_and({"--since-ts", "0"}), "Error: since_ts must be positive"},
      {valid_and({"--since-ts", "-5"}), "Error: since_ts must be positive"},
      {valid_and({"--since-ts", "12a"}), "Error: since_ts must be positive"},
      {valid_and({"--since-ts", "+"}), "Error: since_ts must be positive"},
      {valid_and({"--since-ts", " 5"}), "Error: since_ts must be positive"},
      {valid_and({"--since-ts", "9223372036854775808"}), "Error: since_ts must be positive"},
      {valid_and({"--json"}), "Error: unknown option --json."},
      {valid_and({"--summary"}), "Error: option --summary requires an argument."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ScriptedTransport transport;
    EXPECT_EQ(run(c.words, transport), (CommandOutput{"", c.err + "\n", 1}));
    EXPECT_TRUE(transport.requests().empty());
  }
}

// Trimming serves only the checks. The body carries the text with its outer spaces.
TEST(ChatStart, SendsTheValuesAsTyped) {
  struct Case {
    std::vector<std::string> words;
    JsonValue body;
  };
  // This is 83 characters as typed and 80 once trimmed, so it passes at the limit and must still
  // be sent with all three spaces.
  const std::string summary80 = "  " + chars(80) + " ";
  // "+42" is sent as the number 42, and the largest signed 64-bit value survives unrounded.
  // Options left out become null, except category, which becomes an empty string. The last row
  // gives category twice, and the later "k" wins over "c". An empty --dedupe-window stays an empty
  // string and does not turn into null.
  const Case cases[] = {
      {valid_and({"--since-ts", "+42", "extra"}),
       JsonValue::parse(
           R"({"summary":"s","message":null,"category":"","dedupe":"d","dedupe_window":null,"since_ts":42,"trigger_talent":"t"})")},
      {valid_and({"--since-ts", "9223372036854775807"}),
       JsonValue::parse(
           R"({"summary":"s","message":null,"category":"","dedupe":"d","dedupe_window":null,"since_ts":9223372036854775807,"trigger_talent":"t"})")},
      {{"--summary", summary80, "--message", chars(500), "--category", "c", "--dedupe", " d ", "--dedupe-window", "",
        "--since-ts", "7", "--trigger-talent", "t", "--category=k"},
       JsonValue{{"summary", summary80},
                 {"message", chars(500)},
                 {"category", "k"},
                 {"dedupe", " d "},
                 {"dedupe_window", ""},
                 {"since_ts", 7},
                 {"trigger_talent", "t"}}},
  };
  for (const Case& c : cases) {
    ScriptedTransport transport;
    transport.reply(200, R"({"ok": true, "name": "é"})");
    EXPECT_EQ(run(c.words, transport), (CommandOutput{"{\"ok\": true, \"name\": \"\\u00e9\"}\n", "", 0}));
    ASSERT_EQ(transport.requests().size(), 1u);
    const ZudevoRequest& request = transport.requests()[0];
    EXPECT_EQ(request.method, ZudevoMethod::Post);
    EXPECT_EQ(request.path, "/api/chat/start");
    EXPECT_TRUE(request.query.empty());
    ASSERT_TRUE(request.body.has_value());
    // Comparing the dumped text checks the order of the members as well as their values.
    EXPECT_EQ(request.body->dump(), c.body.dump());
  }
}

}  // namespace
