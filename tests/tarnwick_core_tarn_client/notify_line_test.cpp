// The event line of `tarn notify`, built by the handler and caught by a recording sink. The front
// end passes only UTF-8 words, so bytes that are not UTF-8 reach the handler only from other
// callers; they are quoted as U+FFFD like every other JSON string the commands write.
#include "tarnwick_core_tarn_client/handlers/notify/notify_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_transport.h"
#include "support/handler_record.h"

namespace tarnwick_core_tarn_client::handlers::notify {
namespace {

class RecordingSink final : public NotificationSink {
 public:
  bool send_line(const std::string& line) override {
    lines.push_back(line);
    return true;
  }
  std::vector<std::string> lines;
};

TEST(NotifyLine, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  tarnwick_test_support::ScriptedTransport transport;
  RecordingSink sink;
  const CommandInvocation invocation{
      .argv = {"a\xFF" "b", "--title", "\xF0\x9F" "c"}, .record = &tarnwick_test_support::record_of(&notify), .transport = transport, .notifications = &sink};
  const CommandOutput outcome = notify(invocation);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.stderr_text, "Notification sent\n");
  EXPECT_EQ(sink.lines, std::vector<std::string>{
                            R"({"tract": "notification", "event": "show", "message": "a\ufffdb", "title": "\ufffdc"})"
                            "\n"});
}

}  // namespace
}  // namespace tarnwick_core_tarn_client::handlers::notify
