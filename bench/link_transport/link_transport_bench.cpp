// Pinned TLS to a home over the relay's WebSocket (WsByteDuplex through the test relay's dial
// pipe, a Beast peer reading straight into its buffers) against the same TLS over one plain
// loopback TCP connection, both to the same in-process TLS echo server, in the same run:
// - echo: 100 MB written and the same 100 MB read back at once (each way concurrently);
// - round trip: 100 bytes out, 100 bytes back.
// The client runs on its own single-threaded io_context; relay and home have threads of their own.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <stdexcept>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/tls_echo_server.h"
#include "tarnwick_core_net/tls_connect.h"
#include "tarnwick_core_net/websocket_client.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls_carrier.h"

namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
using namespace asio::experimental::awaitable_operators;
using vorn_transport::client::Carrier;

constexpr std::size_t kEchoBytes = 100 * 1000 * 1000;
constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr std::size_t kRoundTrip = 100;

// Members are built in declaration order, and the later ones need the earlier: the CA signs both
// the leaf and the device certificate, and the server takes the leaf followed by the CA as its
// chain.
struct Home {
  certs::Certificate ca = certs::home_ca();
  certs::Certificate leaf = certs::server_leaf(ca);
  certs::Certificate device = certs::make({.common_name = "device"}, &ca);
  tarnwick_test::TlsEchoServer server{{leaf.pem + ca.pem, leaf.key.pkcs8_pem(), true}};
  tarnwick_test::TestRelay relay;
  vorn_transport::tls::ClientConfig config;

  Home() {
    relay.set_dial({.pipe_port = server.port()});
    // The pin is the SHA-256 of the CA's DER, not of the leaf; the device certificate and key are
    // the client's own identity.
    auto built = vorn_transport::tls::pinned_config(certs::sha256(ca.der), *vorn_transport::tls::parse_certs(device.pem),
                                                    *vorn_transport::tls::parse_private_key(device.key.pkcs8_pem()));
    if (!built) throw std::runtime_error("pinned configuration");
    config = *built;
  }
};

// Built on the first call and then shared, so both routes reach the same server with the same
// certificates. That first call falls inside a benchmark's run.
Home& home() {
  static Home h;
  return h;
}

// Both branches end in a Carrier made with the same configuration and server name, so the callers
// need not know the route. A failed step throws, and the exception reaches the caller through the
// future of co_spawn.
asio::awaitable<Carrier> open(bool through_relay) {
  Home& h = home();
  const std::string name(vorn_transport::tls::pinned_server_name);
  if (!through_relay) {
    auto socket = co_await tarnwick_core_net::tls_connect::connect_tcp("127.0.0.1", std::to_string(h.server.port()));
    if (!socket) throw std::runtime_error("tcp");
    // Without this, Nagle's algorithm could hold back small writes and distort the round-trip
    // figure. The relay branch sets the same option, which keeps the comparison even.
    socket->set_option(asio::ip::tcp::no_delay(true));
    auto carrier = co_await vorn_transport::tls_carrier::over_tcp(std::move(*socket), h.config, name);
    if (!carrier) throw std::runtime_error("tls over tcp");
    co_return std::move(*carrier);
  }
  tarnwick_core_net::websocket_client::ConnectOptions options;
  options.no_delay = true;
  std::vector<tarnwick_core_net::websocket_client::Header> headers;
  headers.emplace_back("authorization", "Bearer bench");
  auto connection = co_await tarnwick_core_net::websocket_client::connect_url(
      fmt::format("ws://127.0.0.1:{}/session/dial?instance=bench", h.relay.port()), std::move(headers), options);
  if (!connection) throw std::runtime_error("dial");
  // The executor is that of the coroutine itself, so the duplex works on the io_context that open
  // was spawned on.
  auto [duplex, handle] = vorn_transport::relay::WsByteDuplex::create(*connection, co_await asio::this_coro::executor);
  auto carrier = co_await vorn_transport::tls_carrier::over_relay(std::move(duplex), h.config, name);
  if (!carrier) throw std::runtime_error("tls over relay");
  co_return std::move(*carrier);
}

// The carrier is held by reference and must outlive the coroutine. When each write takes all it is
// offered, 100,000,000 bytes go out as 1,525 full chunks and a last one of 57,600.
asio::awaitable<void> write_all(Carrier& carrier, std::size_t total) {
  const std::vector<std::byte> chunk(kWriteChunk, std::byte{'x'});
  std::size_t sent = 0;
  while (sent < total) {
    const std::size_t want = std::min(chunk.size(), total - sent);
    // A write may take fewer bytes than offered. The next one starts again at the front of the
    // chunk, which is harmless only because all its bytes are equal.
    auto n = co_await carrier->write(std::span(chunk).first(want));
    if (!n) throw std::runtime_error("write");
    sent += *n;
  }
}

// Each read overwrites the buffer from its start, so the bytes are counted, not kept. The span is
// cut to what is still due, so nothing past total is consumed; a read of zero bytes before that
// point is an error. The buffer must not be empty, or the loop could not advance.
asio::awaitable<void> read_exactly(Carrier& carrier, std::size_t total, std::vector<std::byte>& buffer) {
  std::size_t got = 0;
  while (got < total) {
    auto n = co_await carrier->read(std::span(buffer).first(std::min(buffer.size(), total - got)));
    if (!n || *n == 0) throw std::runtime_error("read");
    got += *n;
  }
}

// Blocks until the coroutine has ended and the loop has no work left. An exception from the body
// is stored in the future, and done.get() throws it again here.
template <class Body>
void run_on_loop(Body body) {
  asio::io_context io;
  auto done = asio::co_spawn(io, std::move(body), asio::use_future);
  io.run();
  done.get();
}

// Connecting, the TLS handshake and the shutdown lie inside the timed loop, so they are part of
// the echo figure.
void Echo(benchmark::State& state, bool through_relay) {
  for (auto _ : state) {
    // The coroutine reads through_relay from the closure, a temporary that lives until the end of
    // this full expression. That is long enough because run_on_loop returns only after the
    // coroutine has finished.
    run_on_loop([through_relay]() -> asio::awaitable<void> {
      Carrier carrier = co_await open(through_relay);
      std::vector<std::byte> buffer(256 * 1024);
      // Both directions must run at once: writing everything before reading could stall as soon as
      // the buffers on the way back are full. If one side throws, the operator cancels the other
      // and passes the exception on.
      co_await (write_all(carrier, kEchoBytes) && read_exactly(carrier, kEchoBytes, buffer));
      (void)co_await carrier->shutdown();
    }());
  }
  // Counts one direction: an iteration adds 100 MB although 200 MB of payload cross the
  // connection.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEchoBytes));
}

}  // namespace

static void BM_EchoTcp(benchmark::State& state) { Echo(state, false); }
static void BM_EchoRelay(benchmark::State& state) { Echo(state, true); }
// Real time is needed because relay and home work on other threads, which the CPU time of the
// benchmark's thread would miss.
BENCHMARK(BM_EchoTcp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_EchoRelay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {

// The client's loop on a thread of its own for the whole round-trip benchmark.
void RoundTrips(benchmark::State& state, bool through_relay) {
  asio::io_context io;
  // Keeps run() from returning while no coroutine is pending, both before the first co_spawn and
  // between rounds. Without it the runner thread could end early and a later get() would wait
  // forever.
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  // Opened before the timed loop, so unlike in Echo the handshake is not measured.
  auto carrier = asio::co_spawn(io, open(through_relay), asio::use_future).get();
  std::vector<std::byte> message(kRoundTrip, std::byte{'r'});
  std::vector<std::byte> buffer(kRoundTrip);
  for (auto _ : state) {
    // Capturing by reference is sound here because get() blocks until the coroutine is done. Each
    // round therefore also includes the hand-over to the loop's thread and back.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      std::size_t sent = 0;
      while (sent < message.size()) {
        auto n = co_await carrier->write(std::span(message).subspan(sent));
        if (!n) throw std::runtime_error("write");
        sent += *n;
      }
      co_await read_exactly(carrier, kRoundTrip, buffer);
    }(), asio::use_future).get();
  }
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { (void)co_await carrier->shutdown(); }(), asio::use_future).get();
  carrier.reset();
  // The guard must go before the join, since run() does not return while it is held.
  work.reset();
  runner.join();
}

}  // namespace

static void BM_RoundTripTcp(benchmark::State& state) { RoundTrips(state, false); }
static void BM_RoundTripRelay(benchmark::State& state) { RoundTrips(state, true); }
BENCHMARK(BM_RoundTripTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTripRelay)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
