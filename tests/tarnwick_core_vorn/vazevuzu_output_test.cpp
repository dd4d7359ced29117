#include "tarnwick_core_vorn/vazevuzu_output.h"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/io_context.hpp>

#include "async_test_support.h"
#include "support/hang_limit.h"
#include "support/socket_recorder.h"
#include "support/temp_dir.h"

namespace tarnwick_core_vorn::vazevuzu {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> shut(std::shared_ptr<VazevuzuOutput> output) { co_await output->shutdown(); }

TEST(VazevuzuOutput, DeliversLinesAndDrainsOnShutdown) {
  tarnwick_test::TempDir dir;
  auto bus = tarnwick_test::SocketRecorder::unix_socket(dir / "bus.sock");
  asio::io_context io;
  auto output = VazevuzuOutput::start(io.get_executor(), dir / "bus.sock");
  Fields fields = Fields::object();
  fields["tunnel_id"] = "t";
  output->emit("tunnel_pair", fields);
  output->emit("tunnel_close", fields);
  output->emit("health", Fields::object());
  output->emit("disconnect", Fields::object());  // no health after it: never written
  testing_support::run_to_completion(io, shut(output));
  output->emit("connected", Fields::object());  // after shutdown: dropped
  // The writer closes its connection as it ends: once the bus has read to that end, what it holds
  // is all it will get, however slowly it read.
  const auto connection = bus->wait_connection(0, tarnwick_test::kHangLimit);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->wait_eof(tarnwick_test::kHangLimit));
  EXPECT_EQ(bus->connection_count(), 1u);
  // The pair goes out ahead of the plain line that was already waiting.
  EXPECT_EQ(bus->lines(), (std::vector<std::string>{R"({"tract":"link","event":"tunnel_close","tunnel_id":"t"})",
                                                    R"({"tract":"link","event":"health"})",
                                                    R"({"tract":"link","event":"tunnel_pair","tunnel_id":"t"})"}));
}

TEST(VazevuzuOutput, ShutdownCancelsAWriterStuckOnABusThatNeverReads) {
  tarnwick_test::TempDir dir;
  auto bus = tarnwick_test::SocketRecorder::unix_socket(dir / "bus.sock", /*reading=*/false);
  asio::io_context io;
  auto output = VazevuzuOutput::start(io.get_executor(), dir / "bus.sock");
  Fields fields = Fields::object();
  fields["pad"] = std::string(64 * 1024, 'x');
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) output->emit("padding", fields);  // far more than the socket buffers hold
  std::thread runner([&] { io.run_for(300ms); });                   // let the writer get stuck in a write
  runner.join();
  io.restart();
  const auto begun = std::chrono::steady_clock::now();
  auto stopped = asio::co_spawn(io, shut(output), asio::use_future);
  io.run_for(tarnwick_test::kHangLimit);  // returns once the shutdown and the writer are done
  const auto took = std::chrono::steady_clock::now() - begun;
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(stopped.wait_for(0s), std::future_status::ready) << "the shutdown hung";
  // 500 ms of grace, then the writer is cancelled. Only the lower bound is exact. That the stuck
  // write was cancelled, not waited out, shows in the connections: a write gives up after 2 s
  // and the writer dials the bus again for the next line, so draining the 100 lines would take
  // dozens of connections; a cancelled writer made one (two when a stalled host let the stuck
  // write's own limit pass before the grace ended).
  EXPECT_GE(took, 400ms);
  ASSERT_NE(bus->wait_connection(0, tarnwick_test::kHangLimit), nullptr);
  EXPECT_LE(bus->connection_count(), 2u);
}

// A socket path longer than a Unix address holds (a journal deep in the tree) is a bus that
// cannot be reached, like a missing one.
TEST(VazevuzuOutput, MissingOrUnaddressableBusLosesLinesSilently) {
  tarnwick_test::TempDir dir;
  for (const std::string& path : {dir / "absent.sock", dir / (std::string(200, 'd') + "/bus.sock")}) {
    SCOPED_TRACE(path);
    asio::io_context io;
    auto output = VazevuzuOutput::start(io.get_executor(), path);
    ::testing::internal::CaptureStderr();
    output->emit("connecting", Fields::object());
    testing_support::run_to_completion(io, shut(output));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
}  // namespace tarnwick_core_vorn::vazevuzu
