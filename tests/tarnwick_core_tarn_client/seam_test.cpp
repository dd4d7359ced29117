#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/fixed_stdin.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {
namespace {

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
  ASSERT_TRUE(invocation.transport.request(ZudevoRequest{.path = "/api/x"}));
  EXPECT_EQ(transport.paths, std::vector<std::string>{"/api/x"});
}

// Standard input is read when a handler asks, not before; a terminal or no source is the
// empty text, and a failed read is the outcome that ends the command.
TEST(CommandInvocation, PipedStdinIsReadWhenAskedFor) {
  RecordingTransport transport;
  EXPECT_EQ((CommandInvocation{.transport = transport}).piped_stdin(), "");
  using Expected = std::expected<std::string, CommandOutput>;
  const std::pair<tarnwick_test_support::FixedStdin::Answer, Expected> cases[] = {
      {std::optional<std::string>("{\"a\": 1}\n"), Expected("{\"a\": 1}\n")},
      {std::optional<std::string>(), Expected("")},
      {std::unexpected(IoError{EIO}),
       std::unexpected(CommandOutput{"", "native tarn stdin read failed: Input/output error (os error 5)\n", 75})},
      {std::unexpected(IoError{0, "stream did not contain valid UTF-8"}),
       std::unexpected(CommandOutput{"", "native tarn stdin read failed: stream did not contain valid UTF-8\n", 75})},
  };
  for (const auto& [answer, expected] : cases) {
    tarnwick_test_support::FixedStdin stdin_source(answer);
    const CommandInvocation invocation{.stdin_source = &stdin_source, .transport = transport};
    EXPECT_EQ(stdin_source.reads, 0);
    EXPECT_EQ(invocation.piped_stdin(), expected);
    EXPECT_EQ(stdin_source.reads, 1);
  }
}

TEST(Records, DescribeTexts) {
  EXPECT_EQ(IoError{ENOENT}.describe(), "No such file or directory (os error 2)");
  EXPECT_EQ(ZudevoError{ZudevoError::Transport{"refused"}}.describe(), "refused");
  EXPECT_EQ(ZudevoError{ZudevoError::ReadResponse{204}}.describe(), "journal response could not be read (status 204)");
  EXPECT_EQ(ZudevoError{ZudevoError::UnreadableError{}}.describe(), "journal returned an unreadable error");
  EXPECT_EQ(method_name(ZudevoMethod::Delete), "DELETE");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
