// One request and its reply over framed TLS to the fake home, whose side each test scripts.
#include "vorn_transport/connection.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "run_async.h"
#include "support/fake_pairing_home.h"
#include "support/test_certificates.h"
#include "tarnwick_core_support/big_endian.h"
#include "vorn_core/frame.h"
#include "vorn_transport/tls_carrier.h"

namespace vorn_transport::connection {
namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
namespace flag = vorn_core::frame::flag;
using namespace std::chrono_literals;
using tarnwick_test::HomeConnection;
using vorn_core::Bytes;
using vorn_core::frame::Frame;
using Reply = std::expected<vorn_core::http::HttpResponse, TransportError>;

// Deadlines that only a test about deadlines runs into; others get room for a loaded machine.
constexpr Deadlines kRoomy{.write = 10s, .read = 10s};
// Only the deadline under test is short, so the other one cannot fire first and give a different
// error.
constexpr Deadlines kShortRead{.write = 10s, .read = 500ms};
constexpr Deadlines kShortWrite{.write = 500ms, .read = 10s};
// Also the credit each direction of the stream starts with, which the tests below count on.
constexpr std::size_t kMiB = 1'048'576;

// False if the frame cannot be encoded or the send fails.
bool send_frame(HomeConnection& home, const Frame& f) {
  auto wire = f.encode();
  return wire && home.send(*wire);
}

// Stream 1 carries the exchange in all these tests. The END flag marks the last frame of a
// direction.
Frame data_frame(std::string_view bytes, bool end = false) {
  return Frame{vorn_core::bytes_of(bytes), 1, static_cast<std::uint8_t>(flag::DATA | (end ? flag::END : 0))};
}

// What the home saw of the request stream.
struct Seen {
  std::vector<Frame> frames;  // in arrival order, payloads cut to 64 bytes
  std::size_t data_bytes = 0;
};

// Takes frames until stream 1 ends (or `stop` says so); none on time-out.
std::optional<Seen> read_until(HomeConnection& home, Seen seen, const std::function<bool(const Seen&)>& stop) {
  for (;;) {
    auto f = home.next_frame(5s);
    if (!f) return std::nullopt;
    // Counted before the payload is cut below, so data_bytes is the full amount sent, request head
    // included.
    if (f->stream_id == 1 && (f->flags & flag::DATA) != 0) seen.data_bytes += f->payload.size();
    if (f->payload.size() > 64) f->payload.resize(64);
    seen.frames.push_back(*f);
    // Asked after the frame is recorded and before END is looked at, so a test can halt in the
    // middle of a request.
    if (stop(seen)) return seen;
    if (f->stream_id == 1 && (f->flags & flag::END) != 0) return seen;
  }
}

std::optional<Seen> read_to_end(HomeConnection& home) {
  return read_until(home, {}, [](const Seen&) { return false; });
}

// Keeps the connection open and drained after a script has done its part, so the device is not cut
// off while it still reads. It stops when the connection ends, or after 100 waits of 50 ms, about
// 5 s of silence.
void linger(HomeConnection& home) {
  for (int i = 0; i < 100 && !home.ended(); ++i) (void)home.next_frame(50ms);
}

// Runs the real client side against a scripted home over loopback TCP and TLS. The script plays
// the home while exchange() waits for the device's result.
class FramedExchange : public ::testing::Test {
 protected:
  // Runs `script` as the home's side and returns what the device's exchange gave.
  Reply exchange(tarnwick_test::HomeScript script, pairing::PairHttpRequest request, Deadlines deadlines = kRoomy) {
    home.set_behaviour({.script = std::move(script)});
    return exchange_only(std::move(request), deadlines);
  }

  Reply exchange_only(pairing::PairHttpRequest request, Deadlines deadlines = kRoomy) {
    // The device pins the home's CA by the first 16 bytes of its SHA-256, so the digest must come
    // from the CA that signed the home's leaf.
    const auto digest = certs::sha256(ca.der);
    auto config = tls::pairing_config(std::span(digest).first(16));
    EXPECT_TRUE(config.has_value());
    // The coroutine uses the lambda's captured references, and the lambda is a temporary. That
    // works because run_async returns only with the finished reply, within this same expression.
    return vorn_transport_test::run_async([&]() -> asio::awaitable<Reply> {
      asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
      co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), home.port()}, asio::use_awaitable);
      auto carrier = co_await tls_carrier::over_tcp(std::move(socket), *config, std::string(tls::pinned_server_name));
      if (!carrier) co_return std::unexpected(carrier.error());
      co_return co_await send_framed_request(std::move(*carrier), std::move(request), deadlines);
    }());
  }

  static pairing::PairHttpRequest post(std::size_t body_bytes) {
    return {"POST", "/x", {{"Content-Type", "application/json"}}, Bytes(body_bytes, std::byte{'b'})};
  }

  // The order of these members matters: the leaf is signed by ca, and home is built from both.
  certs::Certificate ca = certs::home_ca();
  certs::Certificate leaf = certs::server_leaf(ca);
  tarnwick_test::FakePairingHome home{ca, {leaf.pem + ca.pem, leaf.key.pkcs8_pem()}, "0001020304050607"};
};

TEST_F(FramedExchange, RequestWithoutBodySendsHeadAndEndThenReads) {
  // Carries what the script saw out to the test, where it is checked once the exchange is over.
  std::promise<std::optional<Seen>> seen;
  auto reply = exchange(
      [&](HomeConnection& h) {
        auto s = read_to_end(h);
        seen.set_value(s);
        h.respond(200, R"({"ok":true})");
        linger(h);
      },
      {"GET", "/app/x", {}, {}});
  ASSERT_TRUE(reply.has_value()) << transport_error_code(reply.error());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(vorn_core::as_text(reply->body), R"({"ok":true})");

  const auto s = seen.get_future().get();
  ASSERT_TRUE(s.has_value());
  ASSERT_EQ(s->frames.size(), 2u);
  EXPECT_EQ(s->frames[0].stream_id, 1u);
  EXPECT_EQ(s->frames[0].flags, flag::OPEN | flag::DATA);
  EXPECT_TRUE(vorn_core::as_text(s->frames[0].payload).starts_with("GET /app/x HTTP/1.1\r\n"));
  // With no body, the end of the request is a frame of its own, with an empty payload.
  EXPECT_EQ(s->frames[1], (Frame{{}, 1, flag::END}));
}

// The 1.5 MiB body does not fit the first MiB of credit, so the device stalls with DATA still to
// send. It then gets PING before the new credit, and the next frame the home sees must be the
// PONG, not more DATA.
TEST_F(FramedExchange, PingIsAnsweredBeforeTheNextRequestFrame) {
  std::promise<std::optional<Frame>> after_ping;
  auto reply = exchange(
      [&](HomeConnection& h) {
        // The first MiB of credit is used up; then PING and more credit.
        auto s = read_until(h, {}, [](const Seen& seen) { return seen.data_bytes == kMiB; });
        // The promise is set on this path too, since a get() on it would otherwise wait forever.
        if (!s) return after_ping.set_value(std::nullopt);
        const vorn_core::frame::PingPayload payload{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                                    std::byte{5}, std::byte{6}, std::byte{7}, std::byte{8}};
        send_frame(h, Frame::control_ping(payload));
        // One more MiB covers the remaining half MiB and the request head, which also used up
        // credit.
        send_frame(h, Frame::window(1, kMiB));
        after_ping.set_value(h.next_frame(5s));
        (void)read_to_end(h);
        h.respond(200, "{}");
        linger(h);
      },
      post(3 * kMiB / 2));
  ASSERT_TRUE(reply.has_value()) << transport_error_code(reply.error());
  const auto next = after_ping.get_future().get();
  ASSERT_TRUE(next.has_value());
  // Ping and pong belong to the connection, so they travel on stream 0, and the pong must repeat
  // the eight bytes.
  EXPECT_EQ(next->stream_id, 0u);
  EXPECT_EQ(next->flags, flag::PONG);
  EXPECT_EQ(next->payload, (Bytes{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}, std::byte{6},
                                  std::byte{7}, std::byte{8}}));
}

// Either way round: the home grants the credit that makes the request's send credit exactly 2^31,
// or sends one DATA frame beyond the reply's credit.
TEST_F(FramedExchange, FlowControlViolationsAreResetWithCode2) {
  struct Case {
    std::string name;
    std::function<void(HomeConnection&, const Seen&)> violate;
  };
  const Case cases[] = {
      {"grant reaching 2^31",
       [](HomeConnection& h, const Seen& s) {
         // What is left of the first MiB after the request, head included. If the request took 100
         // bytes, 1,048,476 are left and the grant is 2,146,435,172, which together make exactly
         // 2^31.
         const std::uint64_t credit = kMiB - s.data_bytes;
         send_frame(h, Frame::window(1, static_cast<std::uint32_t>(2'147'483'648ull - credit)));
       }},
      {"data beyond credit", [](HomeConnection& h, const Seen&) { send_frame(h, data_frame(std::string(kMiB + 1, 'r'))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<std::optional<Frame>> answer;
    auto reply = exchange(
        [&](HomeConnection& h) {
          // The request must be complete first. Only then is the used credit final, and the next
          // frame from the device is its answer to the violation.
          auto s = read_to_end(h);
          if (!s) return answer.set_value(std::nullopt);
          c.violate(h, *s);
          answer.set_value(h.next_frame(5s));
        },
        {"GET", "/", {}, {}});
    ASSERT_FALSE(reply.has_value());
    // The violation shows on both sides: the caller gets a protocol error and the home gets a
    // reset for stream 1.
    EXPECT_EQ(reply.error(), TransportError(transport_error::Mux{vorn_core::mux::MuxError::ProtocolViolation{}}));
    const auto reset = answer.get_future().get();
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(*reset, Frame::reset(1, vorn_core::frame::kResetFlowControl));
  }
}

// With 10 bytes the request is fully sent and the device waits for a reply. With 2 MiB it runs out
// of credit and waits for a grant. Both waits fall under the read deadline and give the same
// error, and the home stays quiet well beyond the 500 ms.
TEST_F(FramedExchange, SilenceEndsWithTheReadDeadline) {
  struct Case {
    std::string name;
    std::size_t body;
  };
  // Also while body bytes still wait for credit the home never grants.
  for (const Case& c : {Case{"answered nothing", 10}, Case{"granted nothing", 2 * kMiB}}) {
    SCOPED_TRACE(c.name);
    auto reply = exchange([](HomeConnection& h) { linger(h); }, post(c.body), kShortRead);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), TransportError(transport_error::Io{IoErrorKind::TimedOut,
                                                                "PL read timed out awaiting response or window grant"}));
  }
}

TEST_F(FramedExchange, HomeThatStopsReadingEndsWithTheWriteDeadline) {
  std::promise<void> done;
  // Shared, because the script captures its own copy of the future.
  auto finished = done.get_future().share();
  home.set_behaviour({.read = false, .script = [&, finished](HomeConnection& h) {
                        // This much credit, 1,879,048,192 bytes, covers the 64 MiB body, so the
                        // device is not held up by flow control but by a socket that no longer
                        // takes data. Added to the first MiB it still stays below 2^31.
                        send_frame(h, Frame::window(1, 0x7000'0000));
                        finished.wait_for(10s);
                      }});
  auto reply = exchange_only(post(64 * kMiB), kShortWrite);
  // Set before the assertions, so a failing one cannot return early and leave the script waiting.
  done.set_value();
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(),
            TransportError(transport_error::Io{IoErrorKind::TimedOut, "PL write timed out sending request frame"}));
}

// The home keeps strictly to its credit, so a reply of over 3 MiB can only arrive whole if the
// device grants more while it reads.
TEST_F(FramedExchange, ReplyLargerThanTheFirstCreditKeepsFlowing) {
  const std::string body(3 * kMiB, 'z');
  auto reply = exchange(
      [&](HomeConnection& h) {
        if (!read_to_end(h)) return;
        const std::string text = fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n{}", body.size(), body);
        std::uint64_t credit = kMiB;
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t n = std::min<std::size_t>(65'536, text.size() - at);
          // The first MiB covers 16 chunks of 65,536 bytes. Before the 17th, the home must have
          // received a WINDOW frame, whose payload is the added credit as a big-endian 32-bit
          // number.
          while (credit < n) {
            auto f = h.next_frame(5s);
            if (!f) return;
            if (f->stream_id == 1 && f->flags == flag::WINDOW) credit += tarnwick_core_support::big_endian::read_u32(f->payload.data());
          }
          // END goes out with the last chunk, when at + n reaches the full length.
          if (!send_frame(h, data_frame(std::string_view(text).substr(at, n), at + n == text.size()))) return;
          credit -= n;
          at += n;
        }
        linger(h);
      },
      {"GET", "/", {}, {}});
  ASSERT_TRUE(reply.has_value()) << transport_error_code(reply.error());
  EXPECT_EQ(reply->body.size(), body.size());
}

// END decides whether a reply is complete, not content-length: the first reply has all its
// announced bytes and still counts as incomplete. Once END has arrived, the close that follows
// does no harm.
TEST_F(FramedExchange, ClosingBeforeEndIsIncompleteAndAfterItGivesTheReply) {
  auto before = exchange(
      [](HomeConnection& h) {
        if (!read_to_end(h)) return;
        send_frame(h, data_frame("HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}"));
        h.close();
      },
      {"GET", "/", {}, {}});
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), TransportError(transport_error::Mux{vorn_core::mux::MuxError::Incomplete{}}));

  auto after = exchange(
      [](HomeConnection& h) {
        if (!read_to_end(h)) return;
        send_frame(h, data_frame("HTTP/1.1 201 Created\r\ncontent-length: 2\r\n\r\n{}", true));
        h.close();
      },
      {"GET", "/", {}, {}});
  ASSERT_TRUE(after.has_value()) << transport_error_code(after.error());
  EXPECT_EQ(after->status, 201);
}

// A reset sent by the home is reported as StreamReset, which tells it apart from the
// ProtocolViolation given when the device itself resets the stream.
TEST_F(FramedExchange, ResetByTheHomeIsStreamReset) {
  auto reply = exchange(
      [](HomeConnection& h) {
        if (!read_to_end(h)) return;
        send_frame(h, Frame::reset(1, 1));
        linger(h);
      },
      {"GET", "/", {}, {}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), TransportError(transport_error::Mux{vorn_core::mux::MuxError::StreamReset{}}));
}

}  // namespace
}  // namespace vorn_transport::connection
