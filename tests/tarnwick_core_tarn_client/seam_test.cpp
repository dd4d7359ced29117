/*
 * Checks what a command handler receives when it is called and how the seam's records turn into
 * text. An invocation refers to a transport and, where one is given, to a standard input source;
 * its reading methods pull from that source on demand, up to a bound the handler names. Each input
 * goes through one source for the whole-text read and a fresh one for the line read, because a
 * source keeps count of what was taken from it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/fixed_stdin.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {
namespace {

// Records the path of each request or upload and answers 200 with an empty object, so a test can
// see that a call made through the invocation reached this very object.
class RecordingTransport final : public HttpTransport {
 public:
  std::vector<std::string> paths;
  std::expected<ZudevoResponse, ZudevoError> request(ZudevoRequest request) override {
    paths.push_back(request.path);
    return ZudevoResponse{200, "{}"};
  }
  std::expected<ZudevoResponse, ZudevoError> upload(ZudevoUpload upload) override {
    paths.push_back(upload.path);
    return ZudevoResponse{200, "{}"};
  }
  // Streams are refused and leave no path behind.
  std::expected<std::unique_ptr<ZudevoStream>, ZudevoError> open_sse(ZudevoStreamRequest) override {
    return std::unexpected(ZudevoError{ZudevoError::Transport{"no stream"}});
  }
};

TEST(CommandInvocation, CallShapeHoldsOnlyTheTransportByDefault) {
  RecordingTransport transport;
  const CommandInvocation invocation{
      .argv = {"search", "ada"},
      .env = {{"TARN_DAY", "20240101"}, {"HOME", "/h"}},
      .today = "20240102",
      .transport = transport,
  };
  EXPECT_EQ(invocation.env.begin()->first, "HOME");  // sorted by name
  EXPECT_EQ(invocation.clock, nullptr);
  EXPECT_EQ(invocation.chat_events, nullptr);
  EXPECT_EQ(invocation.notifications, nullptr);
  EXPECT_EQ(invocation.link_pairing, nullptr);
  EXPECT_EQ(invocation.link_serve, nullptr);
  EXPECT_FALSE(invocation.journal_root);
  // The invocation holds a reference, so a request made through it shows up in the local
  // transport's list.
  ASSERT_TRUE(invocation.transport.request(ZudevoRequest{.path = "/api/x"}));
  EXPECT_EQ(transport.paths, std::vector<std::string>{"/api/x"});
}

// Standard input is read when a handler asks, not before, and no further than it asks: a
// terminal or no source is the empty text (no line), input past the bound is nothing, input that
// is not UTF-8 and a failed read are the outcome that ends the command.
TEST(CommandInvocation, PipedStdinIsReadWhenAskedFor) {
  RecordingTransport transport;
  // Without a source the whole text is present but empty, while a line is absent: the two readings
  // differ on empty input.
  EXPECT_EQ((CommandInvocation{.transport = transport}).piped_stdin(8).value(), std::optional<std::string>(""));
  EXPECT_EQ((CommandInvocation{.transport = transport}).piped_line(8).value(), std::nullopt);
  using Expected = std::expected<std::optional<std::string>, CommandOutput>;
  const CommandOutput not_utf8{"", "native tarn stdin read failed: stream did not contain valid UTF-8\n", 75};
  // Each input is read with a bound of 8. Nine characters exceed it, so both readings give
  // nothing; 12345678 followed by CR LF is ten bytes, too long as a text but a line of exactly
  // eight.
  const struct {
    tarnwick_test_support::FixedStdin::Answer answer;
    Expected whole;
    Expected first_line;
  } cases[] = {
      {std::optional<std::string>("{\"a\":1}\n"), std::optional<std::string>("{\"a\":1}\n"),
       std::optional<std::string>("{\"a\":1}")},
      {std::optional<std::string>("12345678"), std::optional<std::string>("12345678"), std::optional<std::string>("12345678")},
      {std::optional<std::string>("y\r\nmore"), std::optional<std::string>("y\r\nmore"), std::optional<std::string>("y")},
      // Past the bound: no text, and no line.
      {std::optional<std::string>("123456789"), std::optional<std::string>(), std::optional<std::string>()},
      // A line of the bound's length, its end not counted.
      {std::optional<std::string>("12345678\r\n"), std::optional<std::string>(), std::optional<std::string>("12345678")},
      {std::optional<std::string>("\n"), std::optional<std::string>("\n"), std::optional<std::string>("")},
      {std::optional<std::string>(""), std::optional<std::string>(""), std::optional<std::string>()},
      {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>()},
      {std::optional<std::string>("\xff\n"), std::unexpected(not_utf8), std::unexpected(not_utf8)},
      {std::unexpected(IoError{EIO}),
       std::unexpected(CommandOutput{"", "native tarn stdin read failed: Input/output error (os error 5)\n", 75}),
       std::unexpected(CommandOutput{"", "native tarn stdin read failed: Input/output error (os error 5)\n", 75})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer->value_or("(terminal)") : "(error)");
    tarnwick_test_support::FixedStdin whole_source(c.answer);
    const CommandInvocation whole{.stdin_source = &whole_source, .transport = transport};
    EXPECT_EQ(whole_source.reads, 0);
    EXPECT_EQ(whole.piped_stdin(8), c.whole);
    EXPECT_EQ(whole_source.reads, 1);
    EXPECT_LE(whole_source.offset, 9u);  // one byte past the bound at most

    // The source above is already consumed, so the line reading needs its own.
    tarnwick_test_support::FixedStdin line_source(c.answer);
    const CommandInvocation lines{.stdin_source = &line_source, .transport = transport};
    EXPECT_EQ(lines.piped_line(8), c.first_line);
    // Eight bytes of line plus CR LF make 10.
    EXPECT_LE(line_source.offset, 10u);  // the line and its end, no further
  }
}

TEST(Records, DescribeTexts) {
  EXPECT_EQ(IoError{ENOENT}.describe(), "No such file or directory (os error 2)");
  // The texts draw on different parts of the error: a transport failure gives its own message, a
  // failed read names its status, and an unreadable error has a fixed sentence.
  EXPECT_EQ(ZudevoError{ZudevoError::Transport{"refused"}}.describe(), "refused");
  EXPECT_EQ(ZudevoError{ZudevoError::ReadResponse{204}}.describe(), "journal response could not be read (status 204)");
  EXPECT_EQ(ZudevoError{ZudevoError::UnreadableError{}}.describe(), "journal returned an unreadable error");
  EXPECT_EQ(method_name(ZudevoMethod::Delete), "DELETE");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
