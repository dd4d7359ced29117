// Our WebSocket client against the Beast-based test relay and raw loopback peers.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "support/socket_recorder.h"
#include "support/test_relay.h"
#include "tarnwick_core_vorn/relay_websocket.h"

namespace tarnwick_core_vorn::relay_websocket {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// An io_context served by one background thread for as long as the test runs.
class Loop {
 public:
  // work_ keeps run() from returning while nothing is queued; without it the thread could end
  // before the first coroutine is spawned. The members are declared in the order this needs: io_,
  // then the guard, then the thread that uses both.
  Loop() : work_(io_.get_executor()), thread_([this] { io_.run(); }) {}
  // stop() makes run() return even when a coroutine is still suspended on a socket, for example
  // after a failed assertion. The join must finish before io_ is destroyed, and destroying a
  // joinable std::thread would terminate the process.
  ~Loop() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  template <class T>
  T run(asio::awaitable<T> body) {
    // get() blocks the calling thread and rethrows what the coroutine threw. Call it from the test
    // thread only: on the loop's own thread it would wait for work that this same thread has to
    // do.
    auto f = asio::co_spawn(io_, std::move(body), asio::use_future);
    return f.get();
  }
  // For a body that must overlap with the test thread, which plays the peer meanwhile. Whatever
  // the body refers to has to outlive the returned future's completion.
  template <class T>
  std::future<T> start(asio::awaitable<T> body) {
    return asio::co_spawn(io_, std::move(body), asio::use_future);
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// open() sets one member and leaves the other empty. Comparing `error` with an expected value
// therefore also fails when the connection unexpectedly succeeds.
struct Session {
  std::optional<RelaySocket> socket;
  std::optional<RelayConnectError> error;
};

// The strings are taken by value so that they live in the coroutine frame: with Loop::start, a
// temporary URL is gone before the connect has finished.
asio::awaitable<Session> open(std::string url, std::string token) {
  auto socket = co_await connect_relay(std::move(url), std::move(token));
  Session s;
  if (socket) s.socket.emplace(std::move(*socket));
  else s.error = socket.error();
  co_return s;
}

// Ends at the first empty result, not at an empty payload: a message of zero bytes is still a
// result and is collected as "".
asio::awaitable<std::vector<std::string>> read_all(RelayStream& stream) {
  std::vector<std::string> payloads;
  while (auto p = co_await next_payload(stream)) payloads.push_back(*p);
  co_return payloads;
}

// `bytes` stays in this frame until send_binary has completed, so the caller may pass a temporary.
asio::awaitable<bool> send(RelaySink& sink, std::string bytes) { co_return co_await sink.send_binary(bytes); }
asio::awaitable<void> close(RelaySink& sink) { co_await close_relay(sink); }

// The expected list has four entries for four data messages: text and binary arrive alike, the
// empty one counts, and the 50 pings between "one" and "two" leave no trace. The reader is started
// before the peer sends and returns only after the peer's close.
TEST(RelayWebSocket, PayloadsPassPingsAreAnsweredAndCloseEnds) {
  tarnwick_test::TestRelay relay;
  Loop loop;
  Session s = loop.run(open(fmt::format("ws://127.0.0.1:{}/session/listen?instance=i", relay.port()), "t"));
  ASSERT_TRUE(s.socket.has_value());
  auto peer = relay.wait_listen(0, 10s);
  ASSERT_NE(peer, nullptr);
  auto reading = loop.start(read_all(s.socket->second));
  peer->send_binary("one");
  peer->send_pings(50);
  peer->send_text("two");
  peer->send_binary("");
  peer->send_binary(std::string(200000, 'x'));
  peer->close();
  const auto payloads = reading.get();
  EXPECT_EQ(payloads, (std::vector<std::string>{"one", "two", "", std::string(200000, 'x')}));
}

TEST(RelayWebSocket, SinkSendsBinaryAndCloseWithoutCode) {
  tarnwick_test::TestRelay relay;
  Loop loop;
  Session s = loop.run(open(fmt::format("ws://127.0.0.1:{}/tunnel/7", relay.port()), "t"));
  ASSERT_TRUE(s.socket.has_value());
  auto peer = relay.wait_tunnel("7", 10s);
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(loop.run(send(s.socket->first, std::string(70000, 'y'))));
  // Closing after the send has completed fixes the order the peer must see: first the 70000 bytes
  // as one binary message, then the close.
  loop.run(close(s.socket->first));
  auto message = peer->read(10s);
  ASSERT_TRUE(message.has_value());
  EXPECT_TRUE(message->binary);
  EXPECT_EQ(message->bytes, std::string(70000, 'y'));
  auto end = peer->read(10s);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->closed);
}

TEST(RelayWebSocket, RefusedUpgradesGiveTheirStatus) {
  tarnwick_test::TestRelay relay;
  Loop loop;
  for (const int status : {401, 403, 404, 409, 500, 503}) {
    SCOPED_TRACE(status);
    // Each status gets its own tunnel id, such as "r401", so one relay can hold all six refusals
    // side by side.
    const std::string id = fmt::format("r{}", status);
    relay.refuse_tunnel(id, status);
    Session s = loop.run(open(fmt::format("ws://127.0.0.1:{}/tunnel/{}", relay.port(), id), "t"));
    ASSERT_TRUE(s.error.has_value());
    EXPECT_EQ(*s.error, (RelayConnectError{RelayConnectErrorKind::HttpStatus, static_cast<std::uint16_t>(status)}));
  }
}

TEST(RelayWebSocket, ConnectFailures) {
  Loop loop;
  const RelayConnectError connect{RelayConnectErrorKind::Connect};
  // Nothing listening.
  EXPECT_EQ(loop.run(open("ws://127.0.0.1:1/x", "t")).error, connect);
  // A scheme other than ws or wss is reported as Connect, not as InvalidRequest.
  EXPECT_EQ(loop.run(open("ftp://127.0.0.1:1/x", "t")).error, connect);

  // A peer that accepts and closes without answering.
  auto closer = tarnwick_test::SocketRecorder::tcp(0);
  const std::string closer_url = fmt::format("ws://127.0.0.1:{}/x", closer->port());
  auto pending = loop.start(open(closer_url, "t"));
  auto accepted = closer->wait_connection(0, 10s);
  ASSERT_NE(accepted, nullptr);
  // Waiting for the first byte of the request makes sure the client is past connecting and is
  // waiting for an answer when the end of the stream reaches it.
  ASSERT_TRUE(accepted->wait_bytes(1, 10s));
  accepted->shutdown_write();
  EXPECT_EQ(pending.get().error, connect);

  // A token byte of 128 or above: connected, then refused before the request is written.
  auto silent = tarnwick_test::SocketRecorder::tcp(0);
  EXPECT_EQ(loop.run(open(fmt::format("ws://127.0.0.1:{}/x", silent->port()), "caf\xC3\xA9")).error, connect);
  auto seen = silent->wait_connection(0, 10s);
  ASSERT_NE(seen, nullptr);
  // End of stream with nothing received proves both halves: a connection was made, and it was
  // closed before any byte of the request went out.
  EXPECT_TRUE(seen->wait_eof(10s));
  EXPECT_EQ(seen->received(), "");

  // wss to a peer that speaks no TLS.
  auto plain = tarnwick_test::SocketRecorder::tcp(0);
  auto tls_pending = loop.start(open(fmt::format("wss://127.0.0.1:{}/x", plain->port()), "t"));
  auto tls_peer = plain->wait_connection(0, 10s);
  ASSERT_NE(tls_peer, nullptr);
  ASSERT_TRUE(tls_peer->wait_bytes(1, 10s));  // the ClientHello
  tls_peer->send("HTTP/1.1 400 Bad Request\r\n\r\n");
  tls_peer->shutdown_write();
  EXPECT_EQ(tls_pending.get().error, connect);
}

TEST(RelayWebSocket, InvalidRequestOpensNoConnection) {
  Loop loop;
  auto silent = tarnwick_test::SocketRecorder::tcp(0);
  const std::string url = fmt::format("ws://127.0.0.1:{}/x", silent->port());
  EXPECT_EQ(loop.run(open(url, "line\nfeed")).error, (RelayConnectError{RelayConnectErrorKind::InvalidRequest}));
  EXPECT_EQ(loop.run(open(fmt::format("ws://127.0.0.1:{}/tunnel/a b", silent->port()), "t")).error,
            (RelayConnectError{RelayConnectErrorKind::InvalidRequest}));
  // A connection made by mistake would be recorded on the peer's side a little later, so it gets
  // time to show up before the count is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(silent->connection_count(), 0u);
}

}  // namespace
}  // namespace tarnwick_core_vorn::relay_websocket
