// A long stream each way through one tunnel: every byte of a seeded pattern reaches the far end
// in order, whatever the sizes of the messages and writes that carried it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

#include "vorn_service_fixture.h"

namespace tarnwick_test {
namespace {

constexpr std::size_t kStreamed = 64 * 1024 * 1024;
constexpr std::size_t kLargestMessage = 65536;
// One byte, the largest message the pump sends, and an odd size, mixed in a seeded order.
constexpr std::size_t kPieceSizes[] = {1, kLargestMessage, 4099};

std::string seeded_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// `bytes` cut into pieces of the mixed sizes (the last one whatever is left).
std::vector<std::string_view> pieces_of(std::string_view bytes, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string_view> pieces;
  while (!bytes.empty()) {
    const std::size_t size = std::min(kPieceSizes[random() % std::size(kPieceSizes)], bytes.size());
    pieces.push_back(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  return pieces;
}

TEST_F(VornServiceTest, SixtyFourMebibytesEachWayArriveByteForByte) {
  write_ready_journal();
  endpoint();  // listening before the tunnel dials it
  auto service = start();
  auto listen = relay().wait_listen(0, kHangLimit);
  ASSERT_NE(listen, nullptr);
  listen->send_text(R"({"type":"incoming","tunnel_id":"stream"})");
  auto tunnel = relay().wait_tunnel("stream", kHangLimit);
  ASSERT_NE(tunnel, nullptr);

  // Relay to endpoint: Binary messages of the mixed sizes. The stream opens as TLS would.
  std::string down = seeded_bytes(kStreamed, 21);
  down[0] = '\x16';
  const auto messages = pieces_of(down, 7);
  for (const auto message : messages) tunnel->send_binary(std::string(message));
  auto local = endpoint().wait_connection(0, kHangLimit);
  ASSERT_NE(local, nullptr);
  ASSERT_TRUE(local->wait_bytes(kStreamed, 120s));
  EXPECT_TRUE(local->received() == down) << "the endpoint's bytes differ from the relay's";

  // Endpoint to relay: writes of the mixed sizes; the relay sees messages of at most 64 KiB.
  const std::string up = seeded_bytes(kStreamed, 42);
  std::thread writer([&] {
    for (const auto piece : pieces_of(up, 9)) local->send(std::string(piece));
  });
  std::string arrived;
  std::size_t largest = 0;
  while (arrived.size() < up.size()) {
    auto message = tunnel->read(60s);
    if (!message || message->closed) break;
    EXPECT_TRUE(message->binary);
    largest = std::max(largest, message->bytes.size());
    arrived += message->bytes;
  }
  writer.join();
  EXPECT_EQ(arrived.size(), up.size());
  EXPECT_TRUE(arrived == up) << "the relay's bytes differ from the endpoint's";
  EXPECT_LE(largest, kLargestMessage);
  // A short message after the long ones comes through whole and alone.
  local->send("end");
  auto last = tunnel->read(kHangLimit);
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(last->closed);
  EXPECT_EQ(last->bytes, "end");

  tunnel->close();
  EXPECT_TRUE(local->wait_eof(kHangLimit));
  EXPECT_EQ(stop(*service), 0);
}

}  // namespace
}  // namespace tarnwick_test
