// Pairing through the test relay's pair-dial endpoint with the fake home on the far side of it.
#include "vorn_transport/pair_via_relay.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <thread>

#include "run_async.h"
#include "support/fake_pairing_home.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"
#include "support/test_tokens.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_core/relay_window.h"

namespace vorn_transport::relay_pairing {
namespace {

namespace certs = tarnwick_test::certs;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using tarnwick_test::PairingHomeBehaviour;
using Outcome = std::expected<credential::DeviceCredential, TransportError>;

constexpr std::array<std::uint8_t, 8> kSeed{0, 1, 2, 3, 4, 5, 6, 7};
const std::string kToken = tarnwick_test::tokens::token_with_times(1'700'000'000, 1'700'003'600);

std::vector<std::uint8_t> prefix16(const certs::Der& der) {
  const auto digest = certs::sha256(der);
  return {digest.begin(), digest.begin() + 16};
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A relay piping pair dials to a home that presents `chain` (leaf first) and signs with `ca`.
struct Rig {
  explicit Rig(certs::Certificate home_ca = certs::home_ca()) : ca(std::move(home_ca)), leaf(certs::server_leaf(ca)) {
    start(leaf.pem + ca.pem, leaf.key.pkcs8_pem());
  }
  Rig(certs::Certificate home_ca, const std::string& chain_pem, const std::string& key_pem)
      : ca(std::move(home_ca)), leaf(certs::server_leaf(ca)) {
    start(chain_pem, key_pem);
  }

  void start(const std::string& chain_pem, const std::string& key_pem) {
    home.emplace(ca, tarnwick_test::TlsServerIdentity{chain_pem, key_pem}, "0001020304050607");
    relay.set_dial({.pipe_port = home->port()});
    relay.script_control("/enroll/device", tarnwick_test::json_reply(200, fmt::format(R"({{"device_token":"{}"}})", kToken)));
    link.window_seed = kSeed;
    const auto ca_spki = vorn_core::ca::extract_spki_der(ca.der).value();
    const auto digest = vorn_core::ca::sha256(ca_spki);
    std::copy_n(digest.begin(), 16, link.spki_pin.begin());
    link.relay_origin = relay.base_url();
    options.dial = 5s;
    options.handshake = 5s;
    options.exchange = {.write = 5s, .read = 5s};
  }

  Outcome pair(ordered_json additional = ordered_json::object()) {
    return vorn_transport_test::run_async(pair_via_relay("Phone", link, std::move(additional), options));
  }

  certs::Certificate ca;
  certs::Certificate leaf;
  tarnwick_test::TestRelay relay;
  std::optional<tarnwick_test::FakePairingHome> home;
  vorn_core::pairlink::Relay link;
  RelayPairingOptions options;
};

std::optional<std::string> header(const tarnwick_test::RelayRequest& request, std::string_view name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(PairViaRelay, PairsEnrolsAndChecksEverything) {
  Rig rig;
  ordered_json additional = ordered_json::object();
  additional["platform"] = "test";
  auto credential = rig.pair(additional);
  ASSERT_TRUE(credential.has_value()) << transport_error_code(credential.error());

  ASSERT_EQ(rig.home->issued().size(), 1u);
  EXPECT_EQ(credential->client_cert_pem, rig.home->issued()[0]);
  EXPECT_EQ(credential->ca_chain_pem, std::vector<std::string>{rig.ca.pem});
  EXPECT_EQ(credential->ca_fingerprint_prefix, prefix16(rig.ca.der));
  EXPECT_EQ(credential->instance_id, rig.home->instance_id());
  EXPECT_EQ(credential->home_label, "Home");
  EXPECT_EQ(credential->home_attestation, "home-attestation-1");
  EXPECT_EQ(credential->lan_endpoints, (std::vector<credential::EndpointAddr>{{"127.0.0.1", 7657}}));
  EXPECT_EQ(credential->local_endpoints, ordered_json::parse(R"([{"ip":"127.0.0.1","port":7657}])"));
  EXPECT_EQ(credential->relay_origin, rig.relay.base_url());
  EXPECT_EQ(credential->device_token, kToken);
  EXPECT_EQ(credential->device_token_expires_at, 1'700'003'600);
  EXPECT_TRUE(tls::parse_private_key(credential->private_key_pem).has_value());

  // The relay got the pair-window key, the home the window token and the request.
  const auto requests = rig.relay.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/session/pair-dial");
  const auto key = vorn_core::relay_window::derive_rk(kSeed);
  EXPECT_EQ(header(requests[0], "sec-pair-key"), tarnwick_core_support::hex::encode_lower(key));
  EXPECT_EQ(header(requests[0], "sec-pair-key")->size(), 32u);

  const auto home_requests = rig.home->requests();
  ASSERT_EQ(home_requests.size(), 1u);
  EXPECT_EQ(home_requests[0].method, "POST");
  EXPECT_EQ(home_requests[0].target, "/app/network/pair?token=0001020304050607");
  EXPECT_NE(std::find(home_requests[0].headers.begin(), home_requests[0].headers.end(),
                      std::pair<std::string, std::string>{"Content-Type", "application/json"}),
            home_requests[0].headers.end());
  const auto body = ordered_json::parse(home_requests[0].body);
  EXPECT_EQ(body["device_label"], "Phone");
  EXPECT_EQ(body["platform"], "test");
  EXPECT_TRUE(body["csr"].get<std::string>().starts_with("-----BEGIN CERTIFICATE REQUEST-----"));

  const auto control = rig.relay.control_requests();
  ASSERT_EQ(control.size(), 1u);
  EXPECT_TRUE(control[0].starts_with("POST /enroll/device HTTP/1.1\r\n"));
  EXPECT_TRUE(control[0].ends_with(fmt::format(R"({{"instance_id":"{}","home_attestation":"home-attestation-1"}})",
                                               rig.home->instance_id())));
}

struct VariantCase {
  std::string name;
  std::function<void(ordered_json&)> edit_reply;
  std::string token = kToken;
  std::optional<std::int64_t> expires_at = 1'700'003'600;
};

TEST(PairViaRelay, AcceptedVariants) {
  const auto unrelated = certs::home_ca();
  const VariantCase cases[] = {
      {"unrelated certificate before the pinned CA",
       [&](ordered_json& r) { r["ca_chain"] = {unrelated.pem, r["ca_chain"][0]}; }},
      {"unreadable token", {}, "not-a-token", std::nullopt},
      {"empty attestation", [](ordered_json& r) { r["home_attestation"] = ""; }},
      {"no local endpoints", [](ordered_json& r) { r.erase("local_endpoints"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.home->set_behaviour({.edit_reply = c.edit_reply});
    rig.relay.script_control("/enroll/device",
                             tarnwick_test::json_reply(200, fmt::format(R"({{"device_token":"{}"}})", c.token)));
    auto credential = rig.pair();
    ASSERT_TRUE(credential.has_value()) << transport_error_code(credential.error());
    EXPECT_EQ(credential->ca_fingerprint_prefix, prefix16(rig.ca.der));
    EXPECT_EQ(credential->device_token, c.token);
    EXPECT_EQ(credential->device_token_expires_at, c.expires_at);
  }
}

struct FailureCase {
  std::string name;
  std::function<void(Rig&)> arrange;
  TransportError expected;
  bool home_reached = true;  // whether the home read a pairing request
};

TEST(PairViaRelay, EachStepFailsWithItsOwnError) {
  const auto unrelated = certs::home_ca();
  const FailureCase cases[] = {
      {"another origin scheme", [](Rig& r) { r.link.relay_origin = "ftp://127.0.0.1:1"; },
       transport_error::PairLink{"relay origin: unsupported relay origin scheme"}, false},
      {"pair window closed", [](Rig& r) { r.relay.set_dial({.refuse_status = 401}); },
       transport_error::RelayTermination{RelayTerminationKind::PairWindowClosed}, false},
      {"pair dial forbidden", [](Rig& r) { r.relay.set_dial({.refuse_status = 403}); },
       transport_error::RelayTermination{RelayTerminationKind::UpgradeRejected}, false},
      {"stalled inner handshake",
       [](Rig& r) {
         r.home->set_behaviour({.stall_handshake = true});
         r.options.handshake = 300ms;
       },
       transport_error::RelayTermination{RelayTerminationKind::Stalled}, false},
      {"refused pairing",
       [](Rig& r) { r.home->set_behaviour({.status = 409, .refusal_body = R"({"error":"already paired"})"}); },
       transport_error::HttpStatus{409, pairing::summarize_rejection_body(vorn_core::bytes_of(R"({"error":"already paired"})"))}},
      {"reply chain without the pinned CA",
       [&](Rig& r) { r.home->set_behaviour({.edit_reply = [&](ordered_json& j) { j["ca_chain"] = {unrelated.pem}; }}); },
       transport_error::Pairing{"relay pinned ca not found"}},
      {"empty reply chain",
       [](Rig& r) { r.home->set_behaviour({.edit_reply = [](ordered_json& j) { j["ca_chain"] = ordered_json::array(); }}); },
       transport_error::Pairing{"relay response missing ca chain"}},
      {"upper-case instance id",
       [](Rig& r) {
         r.home->set_behaviour({.edit_reply = [](ordered_json& j) { j["instance_id"] = upper(j["instance_id"]); }});
       },
       transport_error::Pairing{"relay instance mismatch"}},
      {"upper-case fingerprint",
       [](Rig& r) {
         r.home->set_behaviour({.edit_reply = [](ordered_json& j) {
           j["fingerprint"] = "sha256:" + upper(j["fingerprint"].get<std::string>().substr(7));
         }});
       },
       transport_error::Pairing{"relay client cert fingerprint mismatch"}},
      {"fingerprint without its prefix",
       [](Rig& r) {
         r.home->set_behaviour(
             {.edit_reply = [](ordered_json& j) { j["fingerprint"] = j["fingerprint"].get<std::string>().substr(7); }});
       },
       transport_error::Pairing{"relay client cert fingerprint mismatch"}},
      {"no client certificate",
       [](Rig& r) { r.home->set_behaviour({.edit_reply = [](ordered_json& j) { j["client_cert"] = ""; }}); },
       transport_error::Pairing{"relay response missing client cert"}},
      {"certificate for another key", [](Rig& r) { r.home->set_behaviour({.issue_for_other_key = true}); },
       transport_error::Pairing{"client certificate public key does not match generated key"}},
      {"missing attestation",
       [](Rig& r) { r.home->set_behaviour({.edit_reply = [](ordered_json& j) { j["home_attestation"] = nullptr; }}); },
       transport_error::Pairing{"relay response missing home attestation"}},
      {"refused enrolment", [](Rig& r) { r.relay.script_control("/enroll/device", tarnwick_test::json_reply(403, "{}")); },
       transport_error::RelayControl{RelayControlOperation::EnrollDevice, 403}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.arrange(rig);
    auto credential = rig.pair();
    ASSERT_FALSE(credential.has_value());
    EXPECT_EQ(credential.error(), c.expected) << transport_error_code(credential.error());
    EXPECT_EQ(rig.home->requests().size(), c.home_reached ? 1u : 0u);
    if (c.name == "another origin scheme") {
      EXPECT_TRUE(rig.relay.requests().empty());
    }
    if (c.name == "missing attestation") {
      EXPECT_TRUE(rig.relay.control_requests().empty());
    }
  }
}

TEST(PairViaRelay, RefusalCodeNamesTheStatus) {
  Rig rig;
  rig.home->set_behaviour({.status = 409});
  auto credential = rig.pair();
  ASSERT_FALSE(credential.has_value());
  EXPECT_EQ(transport_error_code(credential.error()), "http_409");
}

// The home's certificates themselves: the pin is checked during the handshake, before the window
// token leaves the device; the live binding and the CA's key are checked on the reply.
TEST(PairViaRelay, PresentedChainsAndCaKeys) {
  const auto home_ca = certs::home_ca();
  const auto stranger_ca = certs::home_ca();
  const auto stranger_leaf = certs::server_leaf(stranger_ca);
  const auto expired_leaf = certs::make(
      {.common_name = "home", .not_before = -48h, .not_after = -24h, .extended_key_usages = {"serverAuth"}}, &home_ca);
  const auto p384_ca = certs::home_ca(certs::KeyType::P384);
  const auto p384_leaf = certs::server_leaf(p384_ca);
  struct Case {
    std::string name;
    certs::Certificate ca;
    std::string chain;
    std::string key;
    TransportError expected;
    bool home_reached;
  };
  const Case cases[] = {
      {"no pinned CA presented", home_ca, stranger_leaf.pem + stranger_ca.pem, stranger_leaf.key.pkcs8_pem(),
       transport_error::Tls{"inner relay handshake: journal CA SPKI pin mismatch"}, false},
      {"pinned CA presented after a leaf it did not issue", home_ca, stranger_leaf.pem + home_ca.pem,
       stranger_leaf.key.pkcs8_pem(), transport_error::Tls{"inner relay handshake: journal CA SPKI pin mismatch"},
       false},
      {"expired leaf", home_ca, expired_leaf.pem + home_ca.pem, expired_leaf.key.pkcs8_pem(),
       transport_error::Pairing{"relay peer leaf not signed by pinned ca"}, true},
      {"CA not on P-256", p384_ca, p384_leaf.pem + p384_ca.pem, p384_leaf.key.pkcs8_pem(),
       transport_error::Pairing{"relay ca not p-256"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.ca, c.chain, c.key);
    auto credential = rig.pair();
    ASSERT_FALSE(credential.has_value());
    EXPECT_EQ(credential.error(), c.expected) << transport_error_code(credential.error());
    EXPECT_EQ(rig.home->requests().size(), c.home_reached ? 1u : 0u);
    if (!c.home_reached) {
      EXPECT_EQ(rig.home->handshakes(), 0);
    }
  }
}

TEST(PairViaRelay, RelayClosingWith4401DuringTheHandshakeIsUnauthorized) {
  Rig rig;
  rig.relay.set_dial({});  // the test plays the relay's side
  std::thread relay_side([&] {
    if (auto peer = rig.relay.wait_dial(0, 5s)) {
      (void)peer->read(2s);  // the ClientHello
      peer->close_with(4401);
    }
  });
  auto credential = rig.pair();
  relay_side.join();
  ASSERT_FALSE(credential.has_value());
  EXPECT_EQ(credential.error(), TransportError(transport_error::RelayTermination{RelayTerminationKind::Unauthorized}));
}

}  // namespace
}  // namespace vorn_transport::relay_pairing
