// The TLS configurations against a loopback TLS server, and the PEM readers.
#include "vorn_transport/tls.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "run_async.h"
#include "support/test_certificates.h"
#include "support/tls_echo_server.h"
#include "tarnwick_core_net/tls_connect.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls_carrier.h"

namespace vorn_transport::tls {
namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
using tcp = asio::ip::tcp;
using vorn_transport_test::run_async;

// Connects to the server, runs the handshake and one echo; the error text when any step fails.
asio::awaitable<std::string> echo_through(std::uint16_t port, ClientConfig config) {
  auto socket = co_await tarnwick_core_net::tls_connect::connect_tcp("127.0.0.1", std::to_string(port));
  if (!socket) co_return "connect: " + socket.error().message();
  auto carrier = co_await tls_carrier::over_tcp(std::move(*socket), std::move(config), std::string(pinned_server_name));
  if (!carrier) co_return std::get<transport_error::Tls>(carrier.error()).message;
  const std::string ping = "ping";
  auto written = co_await (*carrier)->write(std::as_bytes(std::span(ping)));
  if (!written) co_return "write: " + written.error().message;
  std::array<std::byte, 16> reply{};
  auto n = co_await (*carrier)->read(reply);
  if (!n) co_return "read: " + n.error().message;
  co_return std::string(reinterpret_cast<const char*>(reply.data()), *n);
}

std::vector<std::uint8_t> prefix(const certs::Der& digest, std::size_t n) {
  return std::vector<std::uint8_t>(digest.begin(), digest.begin() + static_cast<long>(n));
}

struct Peer {
  certs::Certificate ca = certs::home_ca();
  certs::Certificate other_ca = certs::home_ca();
  certs::Certificate leaf = certs::server_leaf(ca);
  certs::Certificate expired =
      certs::make({.common_name = "old", .not_before = -std::chrono::hours(48), .not_after = -std::chrono::hours(24)}, &ca);
  certs::Certificate device_ca = certs::home_ca();
  certs::Certificate device = certs::make({.common_name = "device", .extended_key_usages = {"clientAuth"}}, &device_ca);
};

ClientConfig pinned(const Peer& p, std::vector<std::uint8_t> pin) {
  auto chain = parse_certs(p.device.pem);
  auto key = parse_private_key(p.device.key.pkcs8_pem());
  auto config = pinned_config(pin, *chain, *key);
  EXPECT_TRUE(config.has_value());
  return *config;
}

TEST(TlsConfigs, LoopbackHandshakes) {
  const Peer p;
  const auto ca_digest = certs::sha256(p.ca.der);
  struct Case {
    const char* name;
    std::string chain;   // what the server presents
    std::string key;
    std::vector<std::uint8_t> pin;
    std::string expected;  // "ping" or the failure text
  };
  const Case cases[] = {
      {"leaf and CA, CA pinned", p.leaf.pem + p.ca.pem, p.leaf.key.pkcs8_pem(), ca_digest, "ping"},
      {"leaf pinned itself", p.leaf.pem, p.leaf.key.pkcs8_pem(), certs::sha256(p.leaf.der), "ping"},
      {"16-byte pin", p.leaf.pem + p.ca.pem, p.leaf.key.pkcs8_pem(), prefix(ca_digest, 16), "ping"},
      {"expired leaf", p.expired.pem + p.ca.pem, p.expired.key.pkcs8_pem(), ca_digest, "ping"},
      {"unrelated CA after the leaf", p.leaf.pem + p.other_ca.pem, p.leaf.key.pkcs8_pem(),
       certs::sha256(p.other_ca.der), std::string(kPinMismatch)},
      {"CA not presented", p.leaf.pem, p.leaf.key.pkcs8_pem(), ca_digest, std::string(kPinMismatch)},
      {"empty pin", p.leaf.pem + p.ca.pem, p.leaf.key.pkcs8_pem(), {}, std::string(kPinMismatch)},
      {"33-byte pin", p.leaf.pem + p.ca.pem, p.leaf.key.pkcs8_pem(), [&] {
         auto pin = ca_digest;
         pin.push_back(0);
         return pin;
       }(),
       std::string(kPinMismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarnwick_test::TlsEchoServer server({c.chain, c.key, true});
    EXPECT_EQ(run_async(echo_through(server.port(), pinned(p, c.pin))), c.expected);
    auto pairing = pairing_config(c.pin);
    ASSERT_TRUE(pairing.has_value());
    EXPECT_EQ(run_async(echo_through(server.port(), *pairing)), c.expected);
  }
}

// Relay pairing pins the CA by its public key's digest, the pin a relay pair link carries.
TEST(TlsConfigs, RelayPairingPinsTheCaPublicKey) {
  const Peer p;
  const auto spki_pin = prefix(certs::sha256(p.ca.key.spki_der()), 16);
  struct Case {
    const char* name;
    std::string chain;
    std::vector<std::uint8_t> pin;
    std::string expected;
  };
  const Case cases[] = {
      {"leaf and CA", p.leaf.pem + p.ca.pem, spki_pin, "ping"},
      {"CA not presented", p.leaf.pem, spki_pin, std::string(kSpkiPinMismatch)},
      {"unrelated CA after the leaf", p.leaf.pem + p.other_ca.pem, spki_pin, std::string(kSpkiPinMismatch)},
      {"certificate digest instead", p.leaf.pem + p.ca.pem, prefix(certs::sha256(p.ca.der), 16),
       std::string(kSpkiPinMismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarnwick_test::TlsEchoServer server({c.chain, p.leaf.key.pkcs8_pem()});
    auto config = relay_pairing_config(c.pin);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(run_async(echo_through(server.port(), *config)), c.expected);
  }
}

TEST(TlsConfigs, OnlyThePinnedConfigurationPresentsTheDeviceCertificate) {
  const Peer p;
  tarnwick_test::TlsEchoServer server({p.leaf.pem + p.other_ca.pem, p.leaf.key.pkcs8_pem(), true});
  auto trust_all = trust_all_pairing_config();
  ASSERT_TRUE(trust_all.has_value());
  EXPECT_EQ(run_async(echo_through(server.port(), *trust_all)), "ping");  // any chain
  EXPECT_EQ(server.client_certificates(), 0);
  EXPECT_EQ(run_async(echo_through(server.port(), pinned(p, certs::sha256(p.other_ca.der)))), std::string(kPinMismatch));
  EXPECT_EQ(run_async(echo_through(server.port(), pinned(p, certs::sha256(p.leaf.der)))), "ping");
  EXPECT_EQ(server.client_certificates(), 1);
}

// The outer configuration is the public web PKI's: a private CA only when a test injects it, and
// only for the names its certificate carries.
TEST(OuterConfig, RefusesPrivateCasAndWrongNames) {
  const Peer p;
  const auto leaf = certs::server_leaf(p.ca, {"IP:127.0.0.1", "DNS:relay.test"});
  tarnwick_test::TlsEchoServer server({leaf.pem + p.ca.pem, leaf.key.pkcs8_pem()});
  const auto handshake = [&](ClientConfig config, std::string host) -> asio::awaitable<std::string> {
    auto socket = co_await tarnwick_core_net::tls_connect::connect_tcp("127.0.0.1", std::to_string(server.port()));
    if (!socket) co_return "connect";
    auto tls = co_await tarnwick_core_net::tls_connect::tls_handshake(std::move(*socket), std::move(config), host);
    co_return tls ? "ok" : tls.error().message;
  };
  const auto injected = relay::outer_config_with(*tarnwick_core_net::tls_roots::TrustAnchors::from_pem(p.ca.pem));
  ASSERT_TRUE(injected.has_value());
  EXPECT_EQ(run_async(handshake(*injected, "127.0.0.1")), "ok");
  EXPECT_EQ(run_async(handshake(*injected, "relay.test")), "ok");
  EXPECT_NE(run_async(handshake(*injected, "127.0.0.2")), "ok");
  EXPECT_NE(run_async(handshake(*injected, "other.test")), "ok");
  EXPECT_NE(run_async(handshake(relay::outer_config(), "127.0.0.1")), "ok");
  EXPECT_EQ(relay::outer_config(), relay::outer_config());  // one configuration for the process
}

TEST(ParseCerts, SectionsInOrder) {
  const auto a = certs::home_ca();
  const auto b = certs::home_ca();
  auto both = parse_certs("junk before\n" + a.pem + a.key.pkcs8_pem() + b.pem);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(*both, (std::vector<Der>{a.der, b.der}));
  EXPECT_EQ(parse_certs("no PEM here"), std::vector<Der>{});
  const auto broken = parse_certs("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(std::get<transport_error::Tls>(broken.error()).message.starts_with("bad certificate PEM: "));
}

TEST(ParsePrivateKey, FormsAndFailures) {
  const certs::Key ec(certs::KeyType::P256);
  const certs::Key rsa(certs::KeyType::Rsa2048);
  const auto cert = certs::home_ca();
  EXPECT_EQ(parse_private_key(ec.pkcs8_pem())->form, PrivateKey::Form::Pkcs8);
  EXPECT_EQ(parse_private_key(ec.sec1_pem())->form, PrivateKey::Form::Sec1);
  EXPECT_EQ(parse_private_key(rsa.pkcs1_pem())->form, PrivateKey::Form::Pkcs1);
  EXPECT_EQ(parse_private_key(cert.pem + rsa.pkcs1_pem())->form, PrivateKey::Form::Pkcs1);  // other kinds skipped

  const auto message = [](const std::expected<PrivateKey, TransportError>& r) {
    return r ? std::string("ok") : std::get<transport_error::Tls>(r.error()).message;
  };
  EXPECT_EQ(message(parse_private_key("no PEM here")), "bad private key PEM: no items found");
  EXPECT_EQ(message(parse_private_key(cert.pem)), "bad private key PEM: no items found");
  EXPECT_TRUE(message(parse_private_key(ec.encrypted_pkcs8_pem("secret"))).starts_with("bad private key PEM: "));
  EXPECT_TRUE(message(parse_private_key("-----BEGIN PRIVATE KEY-----\n%%%\n-----END PRIVATE KEY-----\n"))
                  .starts_with("bad private key PEM: "));
}

TEST(PinnedConfig, RefusesAKeyThatIsNotTheCertificates) {
  const auto ca = certs::home_ca();
  const certs::Key other(certs::KeyType::P256);
  auto chain = parse_certs(ca.pem);
  auto key = parse_private_key(other.pkcs8_pem());
  EXPECT_TRUE(std::holds_alternative<transport_error::Tls>(pinned_config({}, *chain, *key).error()));
  // Without any certificate the library refuses the key alone.
  EXPECT_TRUE(std::holds_alternative<transport_error::Tls>(pinned_config({}, {}, *key).error()));
}

TEST(PresentedChain, WalksSignaturesToThePin) {
  const auto ca = certs::home_ca();
  const auto leaf = certs::server_leaf(ca);
  const auto stranger = certs::home_ca();
  const auto pin = certs::sha256(ca.der);
  EXPECT_TRUE(presented_chain_reaches_pin(std::vector{leaf.der, ca.der}, pin));
  EXPECT_FALSE(presented_chain_reaches_pin(std::vector{leaf.der, stranger.der, ca.der}, pin));
  EXPECT_FALSE(presented_chain_reaches_pin(std::vector<Der>{leaf.der}, pin));
  EXPECT_TRUE(presented_chain_reaches_pin(std::vector<Der>{ca.der}, prefix(pin, 1)));
}

}  // namespace
}  // namespace vorn_transport::tls
