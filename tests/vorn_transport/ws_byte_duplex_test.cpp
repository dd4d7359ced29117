// WsByteDuplex and the pair-dial request against the Beast-based test relay's dial endpoint.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "run_async.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/tls_echo_server.h"
#include "tarnwick_core_net/websocket_client.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls_carrier.h"

namespace vorn_transport::relay {
namespace {

namespace asio = boost::asio;
namespace ws = tarnwick_core_net::websocket_client;
using namespace std::chrono_literals;
using boost::system::error_code;

// An io_context served by one background thread while the test drives the relay's side.
class Loop {
 public:
  // The work guard keeps run() from returning while nothing is queued, so the thread stays ready
  // between two calls from the test.
  Loop() : work_(io_.get_executor()), thread_([this] { io_.run(); }) {}
  // stop() makes run() return even if operations are still pending. The join has to come before
  // the members are destroyed: the thread uses io_, and destroying a joinable std::thread ends the
  // process.
  ~Loop() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  template <class T>
  T run(asio::awaitable<T> body) {
    return run_on(io_.get_executor(), std::move(body));
  }
  template <class T, class Executor>
  T run_on(const Executor& ex, asio::awaitable<T> body) {
    // Blocks the calling thread until the coroutine ends and rethrows an exception that left it.
    // It must not be called from the loop's own thread, which would then wait for work that it
    // alone can run.
    return asio::co_spawn(ex, std::move(body), asio::use_future).get();
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  // Members are built in this order, so the context and its guard exist before the thread starts
  // to use them. Keep thread_ last.
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// What one read reported, with the bytes cut to the count it returned, so a failed read can be
// checked for having delivered nothing.
struct ReadOutcome {
  error_code ec;
  std::string bytes;
};

// Holds the two ends of a dialled socket: the test scripts the relay's end through peer and drives
// the other end through duplex, while handle shows what was recorded about the socket's end. The
// relay is declared before the loop and so destroyed after it, when the loop's thread has already
// been joined.
class DuplexTest : public ::testing::Test {
 protected:
  // Dials the relay's dial endpoint and wraps the socket.
  void open() {
    auto connection = loop.run(ws::connect_url(fmt::format("ws://127.0.0.1:{}/session/dial?instance=i", relay.port()),
                                               {{"authorization", "Bearer t"}}, {}));
    ASSERT_TRUE(connection.has_value()) << connection.error().message;
    // The index picks the peer that belongs to this dial. Counting up lets one test call open()
    // repeatedly and get the new connection's peer instead of the first one.
    peer = relay.wait_dial(dials++, 5s);
    ASSERT_NE(peer, nullptr);
    auto [d, h] = WsByteDuplex::create(*connection, loop.executor());
    // Replaces the duplex of an earlier open(), and the handle is replaced with it, so a record
    // from the previous socket can't leak into the next case.
    duplex.emplace(std::move(d));
    handle = h;
  }

  ReadOutcome read(std::size_t room) {
    // The closure holding the captures is a temporary of this statement. That is sound because
    // run() blocks until the coroutine has ended; starting it without waiting would leave the
    // captures dangling.
    return loop.run([this, room]() -> asio::awaitable<ReadOutcome> {
      std::string buffer(room, '\0');
      auto [ec, n] = co_await duplex->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
      buffer.resize(n);
      co_return ReadOutcome{ec, buffer};
    }());
  }

  // Makes a single write_some call and returns its count, which may be less than the length of
  // bytes. No loop here hides a partial write from the tests.
  std::pair<error_code, std::size_t> write(const std::string& bytes) {
    return loop.run([this, &bytes]() -> asio::awaitable<std::pair<error_code, std::size_t>> {
      auto [ec, n] = co_await duplex->async_write_some(asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
      co_return std::pair{ec, n};
    }());
  }

  tarnwick_test::TestRelay relay;
  Loop loop;
  std::shared_ptr<tarnwick_test::RelayPeer> peer;
  std::optional<WsByteDuplex> duplex;
  RelayTerminationHandle handle;
  std::size_t dials = 0;
};

TEST_F(DuplexTest, OneMessageThroughASmallBuffer) {
  open();
  peer->send_binary("0123456789");
  // The ten bytes come out as 4, 4 and 2: what doesn't fit the caller's buffer is kept for the
  // next read.
  EXPECT_EQ(read(4).bytes, "0123");
  EXPECT_EQ(read(4).bytes, "4567");
  EXPECT_EQ(read(4).bytes, "89");  // without waiting for another message
  // Nothing is buffered by now and the relay sends no more, so a zero-size read that waited for a
  // message would hang the test.
  EXPECT_EQ(read(0).bytes, "");
  EXPECT_EQ(handle.current_error(), std::nullopt);
}

TEST_F(DuplexTest, EmptyBinaryAndPingsAreInvisible) {
  open();
  peer->send_binary("ab");
  peer->send_binary("");
  peer->send_pings(2);
  peer->send_binary("cd");
  // If the empty message completed a read, the second read would return "" instead of "cd".
  EXPECT_EQ(read(64).bytes, "ab");
  EXPECT_EQ(read(64).bytes, "cd");
}

TEST_F(DuplexTest, HowTheSocketEnded) {
  struct Case {
    const char* name;
    std::function<void(tarnwick_test::RelayPeer&)> end;
    error_code read_error;
    std::optional<WsTermination> recorded;
    std::optional<RelayTerminationKind> kind;
  };
  const error_code eof = asio::error::eof;
  // A Close reads as eof, and its code decides the kind: 4401 gives Unauthorized, 1009 gives
  // Overflow, and 1000 gives Abnormal. A Close without a code is recorded as 1000. A text message
  // fails the read itself and is recorded as Failed. A dropped connection also reads as eof but
  // records nothing, so eof alone doesn't tell the cases apart.
  const Case cases[] = {
      {"Close 4401", [](auto& p) { p.close_with(4401); }, eof, WsTermination{WsTermination::Kind::Closed, 4401},
       RelayTerminationKind::Unauthorized},
      {"Close 1009", [](auto& p) { p.close_with(1009); }, eof, WsTermination{WsTermination::Kind::Closed, 1009},
       RelayTerminationKind::Overflow},
      {"Close without code", [](auto& p) { p.close_with(std::nullopt); }, eof,
       WsTermination{WsTermination::Kind::Closed, 1000}, RelayTerminationKind::Abnormal},
      {"Close 1000", [](auto& p) { p.close(); }, eof, WsTermination{WsTermination::Kind::Closed, 1000},
       RelayTerminationKind::Abnormal},
      {"Text", [](auto& p) { p.send_text("{}"); }, make_error_code(WsStreamError::UnexpectedMessage),
       WsTermination{WsTermination::Kind::Failed}, RelayTerminationKind::Abnormal},
      {"drop without Close", [](auto& p) { p.drop(); }, eof, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row ended its socket, so this one needs a fresh dial.
    open();
    c.end(*peer);
    const auto outcome = read(64);
    EXPECT_EQ(outcome.ec, c.read_error);
    EXPECT_EQ(outcome.bytes, "");
    EXPECT_EQ(handle.current(), c.recorded);
    EXPECT_EQ(handle.current_error(), c.kind);
  }
  // A Close after a Text leaves the first record.
  open();
  peer->send_text("x");
  peer->close_with(4401);
  EXPECT_EQ(read(8).ec, make_error_code(WsStreamError::UnexpectedMessage));
  // The failure is reported once; the next read gives eof. The 4401 would have mapped to
  // Unauthorized, so Abnormal below shows that the first record stood.
  EXPECT_EQ(read(8).ec, error_code(asio::error::eof));
  EXPECT_EQ(handle.current_error(), RelayTerminationKind::Abnormal);
  // The stream's own error codes turn into transport Io errors with a fixed kind and text.
  EXPECT_EQ(io_error_of(make_error_code(WsStreamError::UnexpectedMessage)),
            (transport_error::Io{IoErrorKind::InvalidData, "unexpected relay websocket message"}));
  EXPECT_EQ(io_error_of(make_error_code(WsStreamError::ReadFailed)),
            (transport_error::Io{IoErrorKind::BrokenPipe, "relay websocket read failed"}));
}

TEST_F(DuplexTest, EachWriteIsOneBinaryMessageOfAtMost64KiB) {
  open();
  // Of the 100,000 bytes offered, 65,536 are taken and reported. The other 34,464 are left for the
  // caller to offer again, and this test doesn't, so the next message the relay sees is "tail".
  EXPECT_EQ(write(std::string(100'000, 'x')), (std::pair{error_code(), std::size_t{65'536}}));
  EXPECT_EQ(write(""), (std::pair{error_code(), std::size_t{0}}));
  EXPECT_EQ(write("tail"), (std::pair{error_code(), std::size_t{4}}));
  const auto first = peer->read(5s);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->binary);
  EXPECT_EQ(first->bytes, std::string(65'536, 'x'));
  EXPECT_EQ(peer->read(5s)->bytes, "tail");  // the empty write sent nothing
  // Both calls return an error that is false on success.
  EXPECT_FALSE(loop.run(duplex->flush()));
  EXPECT_FALSE(loop.run(duplex->shutdown()));
  EXPECT_TRUE(peer->read(5s)->closed);
  // After shutdown() a write is refused with an error instead of being sent behind the Close that
  // the peer has just seen.
  EXPECT_EQ(write("late").first, make_error_code(WsStreamError::NotReady));
  EXPECT_EQ(handle.current(), std::nullopt);  // shutting down records nothing
}

// Each path of the duplex, awaited from a coroutine on a strand, resumes that coroutine on its
// strand: the SSL stream over the duplex, and the carrier's reader and writer above it, share one
// strand and rely on it.
TEST_F(DuplexTest, EveryPathCompletesOnTheAwaitingStrand) {
  enum class Op { Read, Write };
  struct Case {
    const char* name;
    std::string sent;          // by the relay's side first
    std::size_t taken_before;  // read off first, so that the rest waits in the duplex
    Op op;
    std::size_t size;  // the read's room or the write's length
    std::size_t done;  // bytes the operation reports
  };
  // The rows separate completions that wait for the socket from those that can finish without it.
  // The latter are the likelier ones to resume the caller in the wrong place, because no socket
  // operation carries them back.
  const Case cases[] = {
      {"read through the WebSocket", "abc", 0, Op::Read, 64, 3},
      {"read from buffered bytes", "abcdef", 2, Op::Read, 2, 2},
      {"zero-size read", "", 0, Op::Read, 0, 0},
      {"write", "", 0, Op::Write, 5, 5},
      {"empty write", "", 0, Op::Write, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    if (!c.sent.empty()) peer->send_binary(c.sent);
    if (c.taken_before > 0) {
      // Taking 2 of the 6 bytes leaves "cdef" in the duplex, so the measured two-byte read is
      // served from there.
      ASSERT_EQ(read(c.taken_before).bytes.size(), c.taken_before);
    }
    const auto strand = asio::make_strand(loop.executor());
    const auto [outcome, on_strand] =
        loop.run_on(strand, [&]() -> asio::awaitable<std::pair<std::pair<error_code, std::size_t>, bool>> {
          // Serves as the read's room or as the write's payload, depending on the operation.
          std::string buffer(c.size, 'w');
          std::tuple<error_code, std::size_t> done;
          if (c.op == Op::Read) {
            done = co_await duplex->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
          } else {
            done = co_await duplex->async_write_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
          }
          // Evaluated after the co_await, so it describes where the coroutine was resumed.
          // Comparing thread ids would prove nothing, since one thread serves the whole loop, on
          // the strand or off it.
          co_return std::pair{std::pair{std::get<0>(done), std::get<1>(done)}, strand.running_in_this_thread()};
        }());
    EXPECT_EQ(outcome, (std::pair{error_code(), c.done}));
    EXPECT_TRUE(on_strand);
  }
}

// A read given up on by its caller (a carrier being stopped) ends as aborted and leaves the
// termination unrecorded: a clean stop is no abnormal end of the relay's socket.
TEST_F(DuplexTest, AnAbandonedReadRecordsNothing) {
  open();
  // The relay sends nothing, so the read is still pending when the 100 ms run out, and the empty
  // result below means that the time limit won.
  const auto outcome = loop.run(tarnwick_core_net::runtime::within(100ms, [this]() -> asio::awaitable<error_code> {
    std::string buffer(8, '\0');
    auto [ec, n] = co_await duplex->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    co_return ec;
  }()));
  EXPECT_EQ(outcome, std::nullopt);
  EXPECT_EQ(handle.current(), std::nullopt);
}

// How a read or write that ran as a coroutine completes: its outcome, a cancellation as
// operation_aborted, and anything else it let out through the fatal path with its text.
TEST(DuplexCompletion, OutcomeCancellationAndEscape) {
  using Outcome = std::pair<error_code, std::size_t>;
  Outcome seen;
  // Feeds the completion handler the pair a finished coroutine yields, an escaped exception or
  // null and an outcome, and returns what the inner handler was given.
  const auto complete = [&seen](std::exception_ptr escaped, Outcome outcome) {
    stream_completion([&seen](error_code ec, std::size_t n) { seen = {ec, n}; }, "a relay WebSocket read")(
        std::move(escaped), outcome);
    return seen;
  };
  EXPECT_EQ(complete(nullptr, {error_code(), 7}), (Outcome{error_code(), 7}));
  EXPECT_EQ(complete(nullptr, {make_error_code(WsStreamError::WriteFailed), 0}),
            (Outcome{make_error_code(WsStreamError::WriteFailed), 0}));
  // The cancellation arrives as an exception but has to reach the handler as a plain error code
  // with zero bytes.
  EXPECT_EQ(complete(std::make_exception_ptr(boost::system::system_error(asio::error::operation_aborted)), {}),
            (Outcome{error_code(asio::error::operation_aborted), 0}));
  // The threadsafe style runs the test binary afresh for the child process instead of continuing
  // in a forked copy, which matters once a process has had other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(complete(std::make_exception_ptr(std::logic_error("frame reader out of step")), {}),
               "uncaught exception in a relay WebSocket read: frame reader out of step");
}

TEST(PairDialRequest, HeaderValues) {
  const auto ok = build_pair_dial_request("wss://relay.test/session/pair-dial", "tab\tand caf\xC3\xA9");
  ASSERT_TRUE(ok.has_value());
  // A tab and bytes above 0x7F are legal in the value and go out unchanged.
  EXPECT_NE(ok->text.find("\r\nsec-pair-key: tab\tand caf\xC3\xA9\r\n"), std::string::npos);
  EXPECT_TRUE(ok->text.starts_with("GET /session/pair-dial HTTP/1.1\r\nHost: relay.test\r\n"));
  EXPECT_TRUE(build_pair_dial_request("anything://relay.test/x", "k").has_value());  // the scheme is not judged here
  // A line feed would end the header line early, and DEL is a control byte as well; both are
  // refused before a request is built.
  for (const std::string value : {"line\nfeed", "del\x7F"}) {
    EXPECT_EQ(build_pair_dial_request("wss://relay.test/x", value).error(),
              TransportError(transport_error::Tls{"relay pair key header"}));
  }
  // These lack a scheme, a host or both. The check below compares the fixed prefix and leaves the
  // detail after it open.
  for (const std::string url : {"not a url", "wss:///x", "/session/pair-dial"}) {
    SCOPED_TRACE(url);
    const auto refused = build_pair_dial_request(url, "k");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::get<transport_error::Tls>(refused.error()).message.starts_with("relay pair-dial request: "));
  }
}

TEST(SessionDialRequest, BearerHeader) {
  const auto ok = build_dial_request("ws://127.0.0.1:9/session/dial?instance=a%20b", "t.k-n");
  ASSERT_TRUE(ok.has_value());
  // The Host header keeps the port, and the escaped "%20" in the query is passed on without being
  // decoded.
  EXPECT_TRUE(ok->text.starts_with("GET /session/dial?instance=a%20b HTTP/1.1\r\nHost: 127.0.0.1:9\r\n"));
  // The authorization header is the last one, followed by the blank line that ends the request.
  EXPECT_TRUE(ok->text.ends_with("\r\nauthorization: Bearer t.k-n\r\n\r\n"));
  for (const std::string token : {"line\nfeed", "del\x7F"}) {
    EXPECT_EQ(build_dial_request("wss://relay.test/session/dial", token).error(),
              TransportError(transport_error::Tls{"relay dial request: authorization header holds a control byte"}));
  }
  const auto refused = build_dial_request("wss:///session/dial", "t");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(std::get<transport_error::Tls>(refused.error()).message.starts_with("relay dial request: "));
}

// Dials through the relay, runs the pinned TLS to the home and echoes 200,000 bytes.
asio::awaitable<std::string> dial_and_echo(std::uint16_t relay_port, tls::ClientConfig config) {
  std::vector<ws::Header> headers;  // built outside the call: GCC 12 miscompiles braced lists in co_await arguments
  headers.emplace_back("authorization", "Bearer t");
  auto connection = co_await ws::connect_url(fmt::format("ws://127.0.0.1:{}/session/dial?instance=i", relay_port),
                                             std::move(headers), {});
  if (!connection) co_return "dial: " + connection.error().message;
  auto [duplex, handle] = WsByteDuplex::create(*connection, co_await asio::this_coro::executor);
  auto carrier = co_await tls_carrier::over_relay(std::move(duplex), config, std::string(tls::pinned_server_name));
  if (!carrier) co_return "tls: " + std::get<transport_error::Tls>(carrier.error()).message;
  const std::string hello(200'000, 'h');
  std::size_t sent = 0;
  while (sent < hello.size()) {
    // A write may take less than it was offered, so the loop goes on from the first byte not yet
    // taken.
    auto n = co_await (*carrier)->write(std::as_bytes(std::span(hello).subspan(sent)));
    if (!n) co_return "write: " + n.error().message;
    sent += *n;
  }
  std::string back;
  std::vector<std::byte> buffer(16384);
  while (back.size() < hello.size()) {
    auto n = co_await (*carrier)->read(buffer);
    // Zero bytes means the stream ended. Without this check an early end would keep the loop
    // spinning, as back would stop growing.
    if (!n || *n == 0) co_return std::string("read ended");
    back.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  (void)co_await (*carrier)->shutdown();
  co_return std::string(back == hello ? "echoed" : "garbled");
}

TEST(RelayDial, PinnedHandshakeThroughTheDialPipe) {
  const auto ca = tarnwick_test::certs::home_ca();
  const auto leaf = tarnwick_test::certs::server_leaf(ca);
  tarnwick_test::TlsEchoServer home({leaf.pem + ca.pem, leaf.key.pkcs8_pem(), true});
  tarnwick_test::TestRelay relay;
  // The relay pipes the dialled socket to the home server's port, so the TLS handshake runs
  // between the device and the home, with the relay just carrying its bytes.
  relay.set_dial({.pipe_port = home.port()});
  const auto device = tarnwick_test::certs::make({.common_name = "device"}, &ca);
  // The pin is the SHA-256 of the CA's DER form. The same CA signs the home's leaf and the
  // device's certificate, which the client presents in the handshake.
  auto config = tls::pinned_config(tarnwick_test::certs::sha256(ca.der), *tls::parse_certs(device.pem),
                                   *tls::parse_private_key(device.key.sec1_pem()));
  ASSERT_TRUE(config.has_value());

  Loop loop;
  const std::string echoed = loop.run(dial_and_echo(relay.port(), *config));
  EXPECT_EQ(echoed, "echoed");
  // Shows that the device's certificate reached the home through the pipe.
  EXPECT_EQ(home.client_certificates(), 1);
  EXPECT_EQ(relay.requests().back().headers.back(), (std::pair<std::string, std::string>{"authorization", "Bearer t"}));
}

TEST(RelayDial, RefusedUpgradesKeepTheirStatus) {
  tarnwick_test::TestRelay relay;
  for (const int status : {503, 401, 404}) {
    // Set before the dial, as it decides how the relay answers the next upgrade request.
    relay.set_dial({.refuse_status = status});
    auto refused = vorn_transport_test::run_async(
        ws::connect_url(fmt::format("ws://127.0.0.1:{}/session/dial?instance=i", relay.port()), {}, {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ws::ConnectErrorKind::UpgradeRefused);
    // The HTTP status survives into the connect error, so a caller can tell a 401 from a 503.
    EXPECT_EQ(refused.error().status, status);
  }
}

}  // namespace
}  // namespace vorn_transport::relay
