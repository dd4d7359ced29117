// The health pipeline's day: --day, --yesterday against the invocation's date, or today.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;
namespace health = handlers::health;

// The day before is worked out on the calendar, so 20240301 gives the leap day 20240229 and
// 20230301 gives 20230228. Repeating --yesterday still goes back one day. A date that is malformed
// or does not exist, such as 20230229, is sent unchanged, and so is 00000101, the first day of
// year 0. For --day the last value wins, in either spelling.
TEST(HealthPipeline, DaySent) {
  struct Case {
    std::string today;
    std::vector<std::string> words;
    std::string day;
  };
  const Case cases[] = {
      {"20240301", {"--yesterday"}, "20240229"},
      {"20230301", {"--yesterday"}, "20230228"},
      {"20240101", {"--yesterday"}, "20231231"},
      {"20240615", {"--yesterday", "--yesterday"}, "20240614"},
      {"00000101", {"--yesterday"}, "00000101"},
      {"2024-03-01", {"--yesterday"}, "2024-03-01"},
      {"20230229", {"--yesterday"}, "20230229"},
      {"", {"--yesterday"}, ""},
      {"20240301", {}, "20240301"},
      {"20240301", {"--day", "a", "--day=b"}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today);
    ScriptedTransport transport;
    transport.reply(200, "{}");
    CommandInvocation invocation{.argv = c.words, .record = &tarnwick_test_support::record_of(&health::pipeline), .today = c.today, .transport = transport};
    EXPECT_EQ(health::pipeline(invocation), (CommandOutput{"{}\n", "", 0}));
    ASSERT_EQ(transport.requests().size(), 1u);
    const ZudevoRequest& request = transport.requests()[0];
    EXPECT_EQ(request.path, "/api/health/pipeline");
    EXPECT_EQ(request.method, ZudevoMethod::Get);
    EXPECT_EQ(request.timeout_class, TimeoutClass::Standard);
    // The day parameter is sent even when it is empty, and nothing else goes with it.
    EXPECT_EQ(request.query, std::vector<QueryParam>{QueryParam::single("day", c.day)});
  }
}

// The transport's own sentence, with its limits, goes to the error output unchanged, and the exit
// code is 1.
TEST(HealthPipeline, TimeoutShowsTheTransportSentence) {
  ScriptedTransport transport;
  const std::string sentence =
      "GET /api/health/pipeline exceeded local zudevo timeout (connect=2s, read=20s, total=30s)";
  transport.fail(ZudevoError{ZudevoError::Timeout{sentence}});
  CommandInvocation invocation{.record = &tarnwick_test_support::record_of(&health::pipeline), .today = "20240301", .transport = transport};
  EXPECT_EQ(health::pipeline(invocation), (CommandOutput{"", sentence + "\n", 1}));
}

}  // namespace
