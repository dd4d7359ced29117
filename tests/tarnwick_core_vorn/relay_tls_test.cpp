// wss against an in-process TLS relay whose certificate comes from a private authority: the
// connection is trusted only when the test injects that authority, and only for the name the
// certificate carries.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fmt/core.h>

#include "support/test_certificates.h"
#include "tarnwick_core_net/tls_roots.h"
#include "tarnwick_core_net/websocket_codec.h"
#include "tarnwick_core_vorn/relay_websocket.h"

namespace tarnwick_core_vorn::relay_websocket {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

using TestCertificate = tarnwick_test::certs::Certificate;

// A self-signed authority that is also the relay's certificate, for IP 127.0.0.1 only.
TestCertificate make_certificate() {
  return tarnwick_test::certs::make({.common_name = "test relay", .ca = true, .alt_names = {"IP:127.0.0.1"}});
}

// Accepts TLS connections, answers the upgrade and sends one Binary message "tls ok".
class TlsRelay {
 public:
  explicit TlsRelay(const TestCertificate& certificate) : context_(ssl::context::tls_server) {
    context_.use_certificate(asio::buffer(certificate.pem), ssl::context::pem);
    context_.use_private_key(asio::buffer(certificate.key.pkcs8_pem()), ssl::context::pem);
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsRelay() {
    stopping_ = true;
    tcp::socket wake(io_);
    boost::system::error_code ec;
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void serve() {
    while (!stopping_) {
      ssl::stream<tcp::socket> stream(io_, context_);
      boost::system::error_code ec;
      acceptor_.accept(stream.lowest_layer(), ec);
      if (ec || stopping_) return;
      stream.handshake(ssl::stream_base::server, ec);
      if (ec) continue;
      asio::streambuf head;
      asio::read_until(stream, head, "\r\n\r\n", ec);
      if (ec) continue;
      const std::string request(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
      const auto at = request.find("Sec-WebSocket-Key: ");
      const std::string key = request.substr(at + 19, 24);
      const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: " + tarnwick_core_net::websocket_codec::accept_key(key) + "\r\n\r\n" +
                                std::string("\x82\x06tls ok", 8);
      asio::write(stream, asio::buffer(reply), ec);
      char byte;
      stream.read_some(asio::buffer(&byte, 1), ec);  // until the client goes
    }
  }

  asio::io_context io_;
  ssl::context context_;
  tcp::acceptor acceptor_{io_};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

asio::awaitable<std::optional<std::string>> first_payload(std::string url, ConnectOptions options) {
  auto socket = co_await connect_relay(std::move(url), "t", std::move(options));
  if (!socket) co_return std::nullopt;
  co_return co_await next_payload(socket->second);
}

std::optional<std::string> run(std::string url, ConnectOptions options) {
  asio::io_context io;
  auto result = asio::co_spawn(io, first_payload(std::move(url), std::move(options)), asio::use_future);
  io.run();
  return result.get();
}

TEST(RelayTls, TrustsOnlyTheGivenAnchorsAndTheCertifiedName) {
  const TestCertificate certificate = make_certificate();
  TlsRelay relay(certificate);
  const auto anchors = tls_roots::TrustAnchors::from_pem(certificate.pem);
  ASSERT_TRUE(anchors.has_value());

  ConnectOptions trusted;
  trusted.anchors = anchors;
  EXPECT_EQ(run(fmt::format("wss://127.0.0.1:{}/session/listen", relay.port()), trusted), "tls ok");

  // The built-in public roots do not know the private authority, whatever the system trusts.
  EXPECT_EQ(run(fmt::format("wss://127.0.0.1:{}/session/listen", relay.port()), {}), std::nullopt);

  // The certificate names 127.0.0.1 only: "localhost" does not match it.
  EXPECT_EQ(run(fmt::format("wss://localhost:{}/session/listen", relay.port()), trusted), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_vorn::relay_websocket
