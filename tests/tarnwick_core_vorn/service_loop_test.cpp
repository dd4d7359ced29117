/*
 * Drives run_service_with_interval on an io_context, with scripted answers in place of the journal
 * and the shutdown signal. The loop reads postures from FakeDeps, may load a token and start a
 * relay, and waits between passes until the scripted number of waits is reached. A started relay
 * is a real client that cannot connect, and its reports go to a shared RecordingEmit. The tests
 * look at counters, captured stderr and recorded names once the loop has returned.
 */
#include "tarnwick_core_vorn/service.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "async_test_support.h"

namespace tarnwick_core_vorn::service {
namespace {

namespace asio = boost::asio;
using testing_support::RecordingEmit;
using testing_support::run_to_completion;

class NoDialer final : public relay_client::LoopbackDialer {
 public:
  asio::awaitable<std::expected<relay_client::LoopbackStream, boost::system::error_code>> connect() override {
    co_return std::unexpected(asio::error::connection_refused);
  }
};

// Scripted answers, one per call; the last answer repeats.
class FakeDeps final : public ServiceDeps {
 public:
  FakeDeps(asio::io_context& io, std::vector<std::expected<std::string, PostureUnreadable>> postures,
           std::optional<std::string> token, int passes)
      : io_(io), postures_(std::move(postures)), token_(std::move(token)), passes_(passes) {}

  // `postures` must hold at least one entry, since the index is clamped to size() - 1. With five
  // entries, the fifth read and every later one use index 4.
  std::expected<std::string, PostureUnreadable> read_posture() override {
    ++posture_reads;
    return postures_[std::min(next_posture_++, postures_.size() - 1)];
  }
  std::optional<std::string> load_service_token() override { return token_; }
  std::optional<RelayHandle> start_relay(const std::string&) override {
    // Counted before the early return, so `starts` includes attempts that fail.
    ++starts;
    if (!relay_works) return std::nullopt;
    relay_client::RelayClientSettings settings;
    settings.relay_base_url = "ws://127.0.0.1:1";  // nothing listens: the client keeps retrying
    relay_client::RelayClient client(settings, emit, std::make_shared<NoDialer>(), io_.get_executor());
    auto task = runtime::spawn_task(io_.get_executor(), relay_client::RelayClient::run(client));
    return RelayHandle{client, std::move(task)};
  }
  asio::awaitable<bool> wait_for_shutdown(std::chrono::nanoseconds interval) override {
    co_await runtime::sleep_for(interval);
    // The wait is counted first, then compared: with passes 4 the fourth wait reports the
    // shutdown.
    co_return ++waits >= passes_;
  }
  asio::awaitable<void> finish() override {
    finished = true;
    co_return;
  }

  bool relay_works = false;
  // One recorder serves every client started here, so the names of successive relays form a single
  // sequence.
  std::shared_ptr<RecordingEmit> emit = std::make_shared<RecordingEmit>();
  int posture_reads = 0, starts = 0, waits = 0;
  bool finished = false;

 private:
  // Held by reference: the tests declare the io_context before the deps so that it outlives them.
  asio::io_context& io_;
  std::vector<std::expected<std::string, PostureUnreadable>> postures_;
  std::size_t next_posture_ = 0;
  std::optional<std::string> token_;
  int passes_;
};

// The first "vorn" prints the line and the second stays silent. After "direct" and the unreadable
// posture, the fifth read prints it again and the sixth is silent, hence two lines. Without a
// token no relay start is attempted.
TEST(RunService, TokenMissingLineOnceUntilTheFlagIsCleared) {
  asio::io_context io;
  FakeDeps deps(io, {"vorn", "vorn", "direct", std::unexpected(PostureUnreadable{}), "vorn", "vorn"}, std::nullopt, 6);
  ::testing::internal::CaptureStderr();
  auto result = run_to_completion(io, run_service_with_interval(deps, std::chrono::milliseconds(1)));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(err, "vorn service: service token missing; staying idle\n"
                 "vorn service: service token missing; staying idle\n");
  EXPECT_EQ(deps.starts, 0);
  EXPECT_TRUE(deps.finished);
}

TEST(RunService, RelayStartFailureEndsTheLoop) {
  asio::io_context io;
  // 100 passes are far more than needed: zero waits show that the failure ended the loop in its
  // first pass, and finish() still ran.
  FakeDeps deps(io, {"vorn"}, "token", 100);
  auto result = run_to_completion(io, run_service_with_interval(deps, std::chrono::milliseconds(1)));
  EXPECT_EQ(result, std::unexpected(LoopFailure::RelayStartFailed));
  EXPECT_EQ(deps.waits, 0);
  EXPECT_TRUE(deps.finished);
}

TEST(RunService, PostureAwayStopsTheRelayAndReadsAgainAtOnce) {
  asio::io_context io;
  // vorn: start; vorn: keep; direct: stop and re-read at once (direct); then vorn again: start.
  FakeDeps deps(io, {"vorn", "vorn", "direct", "direct", "vorn"}, "token", 4);
  deps.relay_works = true;
  auto result = run_to_completion(io, run_service_with_interval(deps, std::chrono::milliseconds(20)));
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(deps.starts, 2);
  // Five reads against four waits: the read that follows the stop comes without a wait, while each
  // of the other four reads is followed by one.
  EXPECT_EQ(deps.posture_reads, 5);
  EXPECT_EQ(deps.waits, 4);
  // Each stop ends its client with one "disconnect" report.
  const auto names = deps.emit->names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "connecting");
  // The last stop, at shutdown, reports the disconnect first and a health report after it.
  EXPECT_EQ(names[names.size() - 2], "disconnect");
  EXPECT_EQ(names.back(), "health");
}

}  // namespace
}  // namespace tarnwick_core_vorn::service
