/*
 * Accepts loopback TLS connections and sends back what it reads, on one background thread that
 * runs an io_context. The constructor sets up the context, binds and listens before that thread
 * starts, so a client can connect as soon as the object exists. One coroutine accepts and spawns
 * another per connection, which handshakes, counts, echoes and shuts down. The two counters are
 * atomic because the test reads them from its own thread.
 */
#include "support/tls_echo_server.h"

#include <openssl/ssl.h>

#include <atomic>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tarnwick_test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct TlsEchoServer::Impl {
  explicit Impl(const TlsServerIdentity& identity) : context(ssl::context::tls_server) {
    context.use_certificate_chain(asio::buffer(identity.chain_pem));
    context.use_private_key(asio::buffer(identity.key_pem), ssl::context::pem);
    if (identity.request_client_certificate) {
      context.set_verify_mode(ssl::verify_peer);
      // Accepting whatever arrives lets a handshake finish with an untrusted or self-signed client
      // certificate, and verify_peer alone also lets a client send none.
      context.set_verify_callback([](bool, ssl::verify_context&) { return true; });
    }
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor.listen();
    // Queued before the thread starts, since run() returns at once when the io_context has no
    // work.
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(io, echo(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> echo(tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), context);
    auto [hs] = co_await stream.async_handshake(ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
    if (hs) co_return;
    // Counted before the first read, so a client that has received an echo already finds its
    // handshake and certificate in the counters.
    ++handshakes;
    if (X509* peer = SSL_get1_peer_certificate(stream.native_handle())) {
      ++client_certificates;
      X509_free(peer);
    }
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      auto [rec, n] = co_await stream.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
      if (rec) break;
      auto [wec, w] = co_await asio::async_write(stream, asio::buffer(buffer.data(), n), asio::as_tuple(asio::use_awaitable));
      if (wec) break;
    }
    (void)co_await stream.async_shutdown(asio::as_tuple(asio::use_awaitable));
  }

  asio::io_context io;
  ssl::context context;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::atomic<int> handshakes{0};
  std::atomic<int> client_certificates{0};
};

TlsEchoServer::TlsEchoServer(TlsServerIdentity identity) : impl_(std::make_unique<Impl>(identity)) {}

TlsEchoServer::~TlsEchoServer() {
  // Stopping makes run() return while coroutines may still be suspended. The join must follow,
  // because destroying a joinable std::thread terminates the process.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t TlsEchoServer::port() const { return impl_->acceptor.local_endpoint().port(); }
int TlsEchoServer::handshakes() const { return impl_->handshakes.load(); }
int TlsEchoServer::client_certificates() const { return impl_->client_certificates.load(); }

}  // namespace tarnwick_test
