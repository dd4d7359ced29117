// wss against an in-process TLS relay whose certificate comes from a private authority: the
// connection is trusted only when the test injects that authority, and only for the name the
// certificate carries.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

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

#include "tarnwick_core_vorn/relay_websocket.h"
#include "tarnwick_core_net/tls_roots.h"
#include "tarnwick_core_net/websocket_codec.h"

namespace tarnwick_core_vorn::relay_websocket {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed authority that is also the relay's certificate, for IP 127.0.0.1 only.
TestCertificate make_certificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test relay"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, NID_key_usage, "critical,keyCertSign,digitalSignature");
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
  X509_sign(cert, key, EVP_sha256());
  BIO* cert_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(cert_bio, cert);
  BIO* key_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  X509_free(cert);
  EVP_PKEY_free(key);
  return {bio_text(cert_bio), bio_text(key_bio)};
}

// Accepts TLS connections, answers the upgrade and sends one Binary message "tls ok".
class TlsRelay {
 public:
  explicit TlsRelay(const TestCertificate& certificate) : context_(ssl::context::tls_server) {
    context_.use_certificate(asio::buffer(certificate.cert_pem), ssl::context::pem);
    context_.use_private_key(asio::buffer(certificate.key_pem), ssl::context::pem);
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
  const auto anchors = tls_roots::TrustAnchors::from_pem(certificate.cert_pem);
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
