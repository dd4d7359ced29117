// `tarn call tarn …` end to end against the fake journal server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

using tarnwick_test::Reply;
using Json = nlohmann::ordered_json;

// Runs the name, owner, reset and init subcommands and compares both sides of the exchange: the
// process outcome as one value built by ok or failed, and the requests the fake server recorded. A
// route has to be scripted before the call that reaches it. The argument test scripts none, since
// its calls must stop at parsing.
const Json kReply = Json::parse(R"({"name": "Zoë", "ok": true})");
const std::string kReplyText = "{\n  \"name\": \"Zo\\u00eb\",\n  \"ok\": true\n}\n";

struct SentCase {
  std::vector<std::string> words;
  std::string path;
  std::string body;  // compact JSON, or empty for none
};

TEST(AssistantIdentityCommand, SendsNameAndOption) {
  // A repeated option keeps its last value in either spelling: one, two, three sends status three.
  // Left out, status goes as chosen and bio as null. The last two subcommands drop their extra
  // words.
  const SentCase cases[] = {
      {{"set-name", "Ada"}, "/app/tarn/api/set-name", R"({"name":"Ada","status":"chosen"})"},
      {{"set-name", "-s=one", "Ada", "--status", "two", "-s=three"}, "/app/tarn/api/set-name",
       R"({"name":"Ada","status":"three"})"},
      {{"set-owner", "Ada"}, "/app/tarn/api/set-owner", R"({"name":"Ada","bio":null})"},
      {{"reset", "--anything", "-x"}, "/app/tarn/api/reset", ""},
      {{"tarn-init", "words"}, "/app/tarn/api/tarn-init", ""},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.body);
    JournalCall call;
    call.server.on("POST", c.path, Reply::json(200, kReply));
    std::vector<std::string> words{"tarn"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(call.call(words), ok(kReplyText));
    const auto requests = call.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, c.path);
    if (c.body.empty()) {
      EXPECT_EQ(requests[0].body, "");
      EXPECT_FALSE(requests[0].has_header("Content-Type"));
    } else {
      // Parsing into ordered_json and dumping again evens out spacing but keeps member order, so
      // the order is checked too.
      EXPECT_EQ(Json::parse(requests[0].body).dump(), c.body);
    }
  }
}

// A missing argument gives the usage box and code 2, while a bad option gives one plain line.
TEST(AssistantIdentityCommand, ArgumentErrors) {
  JournalCall call;
  EXPECT_EQ(call.call({"tarn", "set-name", "--status", "x"}),
            failed(usage_box_text("Usage: call tarn set-name [OPTIONS] NAME", "call tarn set-name",
                                  "Missing argument 'NAME'."),
                   2));
  EXPECT_EQ(call.call({"tarn", "set-owner"}),
            failed(usage_box_text("Usage: call tarn set-owner [OPTIONS] NAME", "call tarn set-owner",
                                  "Missing argument 'NAME'."),
                   2));
  EXPECT_EQ(call.call({"tarn", "set-name", "Ada", "-s"}), failed("Error: option -s requires an argument.\n"));
  EXPECT_EQ(call.call({"tarn", "set-name", "-x", "Ada"}), failed("Error: unknown option -x.\n"));
  EXPECT_TRUE(call.requests().empty());
}

TEST(AssistantIdentityCommand, RequestErrorsArePlain) {
  JournalCall call;
  call.server.on("POST", "/app/tarn/api/reset", Reply::json(400, {{"error", "no"}, {"detail", "hidden"}}));
  EXPECT_EQ(call.call({"tarn", "reset"}), failed("no\n"));
  // The test counts on this second reply taking the place of the first for the same route.
  call.server.on("POST", "/app/tarn/api/reset", Reply::json(400, {{"message", "no error member"}}));
  EXPECT_EQ(call.call({"tarn", "reset"}), failed("The journal returned an unreadable error.\n"));
}

}  // namespace
}  // namespace tarnwick_tarn_test
