// `tarn call chat start` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// The result holds n characters in 2n bytes, so chars(80) is 160 bytes and passes an 80-character
// limit only if characters are counted.
std::string chars(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "é";  // two bytes, one character
  return out;
}

std::vector<std::string> with(std::vector<std::string> words) {
  std::vector<std::string> out{"chat", "start"};
  out.insert(out.end(), words.begin(), words.end());
  return out;
}

const std::vector<std::string> kValid = {"--summary", "s", "--dedupe", "d", "--trigger-talent", "t", "--since-ts", "5"};

// Appends after kValid, so an option given again comes second and its later value is the one
// expected to count.
std::vector<std::string> valid_and(std::vector<std::string> more) {
  std::vector<std::string> words = kValid;
  words.insert(words.end(), more.begin(), more.end());
  return with(words);
}

TEST(ChatStartCommand, ValidationOrder) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // Several rows break more than one rule, which pins the order: the first also lacks since_ts,
  // and the second lacks dedupe, trigger_talent and since_ts.
  const Case cases[] = {
      {with({"--summary", "s", "--dedupe", "d"}), "Error: trigger_talent is required\n"},
      // Built with fmt: GCC 12's Release build misreads the string join (a false -Wrestrict).
      {with({"--summary", fmt::format(" {} ", chars(81))}), "Error: summary must be 80 characters or fewer\n"},
      {valid_and({"--since-ts", "12a"}), "Error: since_ts must be positive\n"},
      {valid_and({"--json"}), "Error: unknown option --json.\n"},
  };
  // Shared by all rows, so the single check after the loop proves that none of them sent a
  // request.
  JournalCall call;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(call.call(c.words), failed(c.err));
  }
  EXPECT_TRUE(call.requests().empty());
}

TEST(ChatStartCommand, SendsTheBodyAsTyped) {
  struct Case {
    std::vector<std::string> words;
    std::string body;
  };
  // 83 characters with its spaces, yet accepted and sent untrimmed: the limit applies to the 80
  // inside.
  const std::string summary80 = fmt::format("  {} ", chars(80));
  // In the first row 42 replaces 5 and the stray word is dropped; in the second, `--category=k`
  // overrides the earlier `c`.
  const Case cases[] = {
      {valid_and({"--since-ts", "+42", "extra"}),
       R"({"summary":"s","message":null,"category":"","dedupe":"d","dedupe_window":null,"since_ts":42,"trigger_talent":"t"})"},
      {with({"--summary", summary80, "--message", chars(500), "--category", "c", "--dedupe", " d ", "--dedupe-window",
             "1h", "--since-ts", "7", "--trigger-talent", "t", "--category=k"}),
       Json{{"summary", summary80},
            {"message", chars(500)},
            {"category", "k"},
            {"dedupe", " d "},
            {"dedupe_window", "1h"},
            {"since_ts", 7},
            {"trigger_talent", "t"}}
           .dump()},
  };
  for (const Case& c : cases) {
    // A fresh server for each row keeps the request count at one.
    JournalCall call;
    call.server.on("POST", "/api/chat/start", Reply::json(200, Json::parse(R"({"ok": true, "name": "é", "n": [1, 2]})")));
    EXPECT_EQ(call.call(c.words), ok("{\"ok\": true, \"name\": \"\\u00e9\", \"n\": [1, 2]}\n"));
    const auto requests = call.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/chat/start");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Reparsing ignores whitespace, but ordered_json keeps key order, so a reordered body still
    // fails.
    EXPECT_EQ(Json::parse(requests[0].body).dump(), c.body);
  }
}

TEST(ChatStartCommand, RequestErrorsArePlain) {
  JournalCall call;
  // Only the `error` text is expected, without `detail` or the "Error: " prefix of validation
  // failures.
  call.server.on("POST", "/api/chat/start", Reply::json(409, {{"error", "duplicate"}, {"detail", "seen"}}));
  EXPECT_EQ(call.call(valid_and({})), failed("duplicate\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
