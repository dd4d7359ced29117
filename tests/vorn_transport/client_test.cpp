// The transport client: its two constructors, the device token under its lock, refreshes.
#include "vorn_transport/client.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <limits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "run_async.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"

namespace vorn_transport::client {
namespace {

namespace asio = boost::asio;
namespace certs = tarnwick_test::certs;
using namespace std::chrono_literals;
using relay_token::RefreshOutcomeKind;

// The two certificates are static, so they are made once and shared by each credential this
// returns, while the credential itself is the caller's own copy to alter. No LAN endpoint, relay
// origin or device token is set here. Tests add the ones they need.
credential::DeviceCredential paired() {
  static const certs::Certificate ca = certs::home_ca();
  static const certs::Certificate device = certs::make({.common_name = "device"}, &ca);
  credential::DeviceCredential c;
  c.client_cert_pem = device.pem;
  c.private_key_pem = device.key.pkcs8_pem();
  c.ca_chain_pem = {ca.pem};
  const auto digest = certs::sha256(ca.der);
  // The prefix is the first 16 bytes of the SHA-256 over the CA certificate's DER, so it has to
  // come from the same CA as the chain above.
  c.ca_fingerprint_prefix.assign(digest.begin(), digest.begin() + 16);
  c.instance_id = "inst";
  c.home_label = "Home";
  return c;
}

// Turns the result of either factory into one string, so a table row can state success and failure
// alike. Pairing and TLS errors keep their message, and other kinds give just their code.
std::string outcome_text(const std::expected<std::shared_ptr<TransportClient>, TransportError>& made) {
  if (made) return "ok";
  if (const auto* p = std::get_if<transport_error::Pairing>(&made.error())) return "pairing: " + p->message;
  if (const auto* t = std::get_if<transport_error::Tls>(&made.error())) return "tls: " + t->message;
  return transport_error_code(made.error());
}

// Feeds the same credential to both factories. The rows also fix the order of checks in
// create_relay_only: LAN endpoints are refused before the bad key is noticed, and a missing origin
// is reported before a missing token.
TEST(TransportClient, ConstructorTable) {
  asio::io_context io;
  const auto lan = credential::EndpointAddr{"192.168.1.2", 7657};
  // by_new is what create must give, by_relay_only what create_relay_only must give, both in the
  // form outcome_text produces.
  struct Case {
    const char* name;
    std::function<void(credential::DeviceCredential&)> shape;
    std::string by_new;
    std::string by_relay_only;
  };
  // An empty origin or token counts as missing for create_relay_only. For create, an origin that
  // is present but empty still makes a relay credential, so that row is refused for having no LAN
  // endpoints. The last row puts a certificate where the key belongs: valid PEM, but with no key
  // in it.
  const Case cases[] = {
      {"LAN and relay", [&](auto& c) { c.lan_endpoints = {lan}; c.relay_origin = "https://r"; c.device_token = "t"; },
       "ok", "pairing: relay-only credential has LAN endpoints; use TransportClient::new for a credential with LAN endpoints"},
      {"neither LAN nor relay", [](auto&) {}, "ok", "pairing: relay-only credential has no relay origin"},
      {"relay only", [](auto& c) { c.relay_origin = "https://r"; c.device_token = "t"; },
       "pairing: relay credential has no LAN endpoints", "ok"},
      {"relay only, empty token", [](auto& c) { c.relay_origin = "https://r"; c.device_token = ""; },
       "pairing: relay credential has no LAN endpoints", "pairing: relay-only credential has no device token"},
      {"relay only, no token", [](auto& c) { c.relay_origin = "https://r"; },
       "pairing: relay credential has no LAN endpoints", "pairing: relay-only credential has no device token"},
      {"relay only, empty origin", [](auto& c) { c.relay_origin = ""; c.device_token = "t"; },
       "pairing: relay credential has no LAN endpoints", "pairing: relay-only credential has no relay origin"},
      {"no key", [&](auto& c) { c.lan_endpoints = {lan}; c.private_key_pem = c.client_cert_pem; },
       "tls: bad private key PEM: no items found", "pairing: relay-only credential has LAN endpoints; use "
                                                     "TransportClient::new for a credential with LAN endpoints"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a new copy, because shape changes it in place and the changes would
    // otherwise pile up from row to row.
    auto credential = paired();
    c.shape(credential);
    EXPECT_EQ(outcome_text(TransportClient::create(io.get_executor(), credential)), c.by_new);
    EXPECT_EQ(outcome_text(TransportClient::create_relay_only(io.get_executor(), credential)), c.by_relay_only);
  }
}

TEST(TransportClient, CertificatesAndKeys) {
  asio::io_context io;
  auto credential = paired();
  credential.device_token = "";  // present, even empty: the client holds a token lock
  auto made = TransportClient::create(io.get_executor(), credential);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE((*made)->has_device_token());
  EXPECT_NE((*made)->tls(), nullptr);
  // The client must keep the credential exactly as given, including the empty token.
  EXPECT_EQ((*made)->credential(), credential);

  credential.client_cert_pem = "no certificate here";  // an empty list: refused by the TLS library
  const std::string no_cert = outcome_text(TransportClient::create(io.get_executor(), credential));
  EXPECT_TRUE(no_cert.starts_with("tls: ")) << no_cert;
  // Text without any PEM block is not a parse error, so the failure has to come from a later step.
  // The block below, whose content is not base64, is what must fail in parsing.
  EXPECT_FALSE(no_cert.starts_with("tls: bad certificate PEM")) << no_cert;
  credential.client_cert_pem = "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n";
  EXPECT_TRUE(outcome_text(TransportClient::create(io.get_executor(), credential)).starts_with("tls: bad certificate PEM: "));
}

// Collects each call of the persist callback as token and expiry, so a second or unwanted call
// would show. The callback holds it through a shared_ptr, which keeps it alive as long as the
// client may call.
struct Persisted {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::int64_t>> calls;
};

// Two refreshes start from the same stale token. A success serves both callers with one request
// and one persist call. A failure is not shared: the token is still stale, so the second caller
// sends its own request, which makes two, and nothing is persisted.
TEST(TransportClient, ConcurrentRefreshesShareOneRequest) {
  tarnwick_test::TestRelay relay;
  // The arguments are the time of issue and the expiry, in that order.
  const std::string stale = tarnwick_test::tokens::token_with_times(0, 100);
  const std::string fresh = tarnwick_test::tokens::token_with_times(100, 200);
  const std::string body = fmt::format(R"({{"device_token":"{}"}})", fresh);
  const std::string head = fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n", body.size());

  for (const bool first_fails : {false, true}) {
    SCOPED_TRACE(first_fails ? "first refresh fails" : "first refresh succeeds");
    // The relay outlives both passes and its request list keeps growing, so each pass counts from
    // where it began.
    const std::size_t before = relay.control_requests().size();
    // Both replies come in two parts and neither is complete without the second: the 500 still
    // lacks the blank line that ends its headers, the 200 its body.
    relay.script_control("/token/refresh",
                         first_fails ? tarnwick_test::ControlReply{{"HTTP/1.1 500 X\r\ncontent-length: 0\r\n", "\r\n"}, 150ms}
                                     : tarnwick_test::ControlReply{{head, body}, 150ms});
    asio::io_context io;
    auto persisted = std::make_shared<Persisted>();
    auto credential = paired();
    credential.relay_origin = relay.base_url();
    credential.device_token = stale;
    auto client = TransportClient::create_relay_only(io.get_executor(), credential,
                                                     [persisted](const std::string& token, std::int64_t exp) {
                                                       std::lock_guard lock(persisted->mutex);
                                                       persisted->calls.emplace_back(token, exp);
                                                     });
    ASSERT_TRUE(client.has_value());
    // Spawning only queues the coroutines, and nothing runs before io.run(). Both therefore exist
    // before the first request goes out and take turns on this one thread.
    auto a = asio::co_spawn(io, (*client)->refresh_device_token(relay.base_url(), stale), asio::use_future);
    auto b = asio::co_spawn(io, (*client)->refresh_device_token(relay.base_url(), stale), asio::use_future);
    // Returns when no work is left, so both futures are ready and the get() calls below cannot
    // block.
    io.run();
    const RefreshOutcomeKind expected = first_fails ? RefreshOutcomeKind::Failed : RefreshOutcomeKind::Refreshed;
    EXPECT_EQ(a.get().kind, expected);
    EXPECT_EQ(b.get().kind, expected);
    EXPECT_EQ(relay.control_requests().size() - before, first_fails ? 2u : 1u);
    // run() left the context stopped, and without restart() a further run on it would return at
    // once.
    io.restart();
    EXPECT_EQ(vorn_transport_test::run_async((*client)->live_device_token()), first_fails ? stale : fresh);
    if (first_fails) {
      EXPECT_TRUE(persisted->calls.empty());
    } else {
      // The reply body carries only the token, so the 200 must have been read from the token's own
      // expiry.
      EXPECT_EQ(persisted->calls, (std::vector<std::pair<std::string, std::int64_t>>{{fresh, 200}}));
    }
  }
}

// With no token held, a refresh gives Rejected and not Failed, which is the outcome of a request
// that went wrong in the test above.
TEST(TransportClient, RefreshWithoutATokenIsRejected) {
  asio::io_context io;
  auto credential = paired();
  credential.lan_endpoints = {{"10.0.0.1", 7657}};
  auto client = TransportClient::create(io.get_executor(), credential);
  ASSERT_TRUE(client.has_value());
  EXPECT_FALSE((*client)->has_device_token());
  EXPECT_EQ(vorn_transport_test::run_async((*client)->refresh_device_token("http://127.0.0.1:1", "x")).kind,
            RefreshOutcomeKind::Rejected);
}

// A token is due once more than four fifths of its lifetime has passed. For 1000 to 2000 that
// point is 1800, so 1800 is still early and 1801 is due. For 0 to 7 it is 5.6, so 5 is early and 6
// is due. Unreadable tokens and lifetimes that are zero, negative or too large are not refreshed,
// however late it is.
TEST(TokenShouldRefresh, Table) {
  using tarnwick_test::tokens::token_with_times;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string token;
    std::int64_t now;
    bool refresh;
  };
  // The largest usable lifetime is 2^61 - 1: four times that is 2^63 - 4, which fits in 64 signed
  // bits, while 4 x 2^61 is 2^63 and does not.
  const Case cases[] = {
      {token_with_times(1000, 2000), 1800, false},
      {token_with_times(1000, 2000), 1801, true},
      {token_with_times(0, 7), 5, false},
      {token_with_times(0, 7), 6, true},
      {token_with_times(1000, 1000), kMax, false},          // no lifetime
      {token_with_times(2000, 1000), kMax, false},          // expires before it was issued
      {token_with_times(kMin, kMax), kMax, false},          // the lifetime overflows
      {token_with_times(0, std::int64_t{1} << 61), kMax, false},  // 4 x lifetime would not fit
      {token_with_times(0, (std::int64_t{1} << 61) - 1), kMax, true},
      {token_with_times(kMax - 10, kMax), kMax, true},
      {"not a token", kMax, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(token_should_refresh(c.token, c.now), c.refresh);
  }
}

TEST(NowSecs, IsTheSystemClock) {
  const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  // The two clock readings are taken at different moments and may fall on either side of a full
  // second, hence the tolerance of two.
  EXPECT_NEAR(static_cast<double>(now_secs()), static_cast<double>(expected), 2.0);
}

}  // namespace
}  // namespace vorn_transport::client
