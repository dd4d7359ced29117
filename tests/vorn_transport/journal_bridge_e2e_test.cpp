// The journal bridge end to end: curl (or a raw socket) on loopback, the bridge, real TLS and link
// frames to the fake home, and back.
#include <gtest/gtest.h>

#include <thread>

#include "bridge_harness.h"
#include "support/temp_dir.h"

namespace vorn_transport_test {
namespace {

using tarnwick_test::HomeReply;
using tarnwick_test::HomeRequest;
namespace jb = vorn_transport::journal_bridge;

std::string header_value(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return "<none>";
}

std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = tarnwick_test::pattern_byte(i);
  return out;
}

TEST(JournalBridgeEndToEnd, GetStreamsWithoutContentLengthAndRewritesHeaders) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const HomeRequest&) {
    HomeReply reply;
    reply.body = "hello journal";
    reply.headers = {{"Server", "home/1"}, {"Set-Cookie", "sid=1; Domain=home.lan; Secure; Path=/"},
                     {"Content-Type", "text/plain"}};
    return reply;
  });
  bridge.start();
  const auto result = bridge.curl({}, "/api/days?x=1");
  const auto answer = split_answer(result.out);
  EXPECT_EQ(answer.head,
            "HTTP/1.1 200 OK\r\nset-cookie: sid=1; Path=/\r\ncontent-type: text/plain\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "hello journal");

  const auto requests = bridge.home.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].stream_id, 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/days?x=1");
  EXPECT_EQ(header_value(requests[0].headers, "x-tarnwick-observer"), "test-device");
  EXPECT_EQ(bridge.home.client_certificates(), 1);
}

TEST(JournalBridgeEndToEnd, HeadCarriesTheJournalsContentLengthAndNoBody) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const HomeRequest&) {
    HomeReply reply;
    reply.body = "twelve bytes";
    return reply;
  });
  bridge.start();
  const auto answer = split_answer(bridge.curl({"-I"}, "/page").out);
  EXPECT_EQ(answer.head, "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "");
}

TEST(JournalBridgeEndToEnd, PostBodiesUpToTheLimitReachTheHome) {
  BridgeHarness bridge;
  bridge.home.set_handler([](const HomeRequest& r) {
    HomeReply reply;
    reply.status = 201;
    reply.body = std::to_string(r.body.size());
    reply.framing = HomeReply::Framing::Chunked;
    return reply;
  });
  bridge.start();
  tarnwick_test::TempDir dir;
  const std::string file = dir.write("body", pattern(8'388'608));
  const auto answer = split_answer(bridge.curl({"--data-binary", "@" + file, "-H", "Expect:"}, "/upload").out);
  EXPECT_EQ(answer.head, "HTTP/1.1 201 Created\r\nconnection: close\r\n\r\n");
  EXPECT_EQ(answer.body, "8388608");
  ASSERT_TRUE(bridge.home.wait_complete(1, std::chrono::seconds(5)));
  EXPECT_EQ(bridge.home.requests()[0].body, pattern(8'388'608));

  const std::string over = dir.write("over", pattern(8'388'609));
  const auto refused = split_answer(bridge.curl({"--data-binary", "@" + over, "-H", "Expect:"}, "/upload").out);
  EXPECT_EQ(refused.head,
            "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n"
            "Connection: close\r\n\r\n");
  EXPECT_EQ(refused.body, "payload too large");
  EXPECT_EQ(bridge.home.requests().size(), 1u);
}

}  // namespace
}  // namespace vorn_transport_test

