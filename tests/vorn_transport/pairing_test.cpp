// The pieces both pairing paths share, and the credential a direct pairing reply becomes.
#include "vorn_transport/pairing.h"

#include <gtest/gtest.h>

#include "support/fake_pairing_home.h"
#include "support/test_certificates.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_transport/relay_pairing.h"

namespace vorn_transport::pairing {
namespace {

namespace certs = tarnwick_test::certs;
using nlohmann::ordered_json;

// Extra pair fields and the refusal they should bring.
struct ReservedCase {
  ordered_json additional;
  std::optional<std::string> error;  // none: accepted
};

// Reserved names are matched with exact case, so Csr and Device_Label pass as ordinary fields.
// With both reserved names present the error names csr, although device_label was added first: the
// check follows its own order, not the caller's.
TEST(BuildPairRequest, ReservedFieldNames) {
  const ReservedCase cases[] = {
      {ordered_json::object(), std::nullopt},
      {{{"csr", 1}}, "additional pair field collides with reserved field csr"},
      {{{"device_label", 1}}, "additional pair field collides with reserved field device_label"},
      {{{"device_label", 1}, {"csr", 2}}, "additional pair field collides with reserved field csr"},
      {{{"Csr", 1}, {"Device_Label", 2}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.additional.dump());
    auto built = build_pair_request("CSR", "Phone", c.additional);
    if (!c.error) {
      ASSERT_TRUE(built.has_value());
      EXPECT_EQ(built->additional, c.additional);
    } else {
      ASSERT_FALSE(built.has_value());
      // Compares the error's kind and its full text, so rewording the message breaks this test.
      EXPECT_EQ(built.error(), TransportError(transport_error::Pairing{*c.error}));
    }
  }
}

TEST(BuildPairRequest, MembersComeInTheOrderCsrLabelThenFieldsAsAdded) {
  // An ordered_json keeps insertion order, while nlohmann's default json would sort the keys.
  // Adding "b" before "a" makes the difference visible in the serialized text.
  ordered_json additional = ordered_json::object();
  additional["b"] = "x";
  additional["a"] = 2;
  auto built = build_pair_request("-----BEGIN CERTIFICATE REQUEST-----", "Phone", additional);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->serialize(),
            R"({"csr":"-----BEGIN CERTIFICATE REQUEST-----","device_label":"Phone","b":"x","a":2})");
}

// The summary gives the body's size and the first 12 hex digits of its SHA-256, which is 6 of the
// 32 bytes. A rejection can thus be told from another without the body's text being repeated. An
// empty body is hashed like any other.
TEST(SummarizeRejectionBody, LengthAndDigestPrefix) {
  EXPECT_EQ(summarize_rejection_body(vorn_core::bytes_of("abc")), "rejection-body bytes=3 sha256=ba7816bf8f01");
  EXPECT_EQ(summarize_rejection_body({}), "rejection-body bytes=0 sha256=e3b0c44298fc");
}

// A value of nullopt stands for a reply without the field, which is kept apart from a field that
// holds JSON null.
struct EndpointsCase {
  std::string name;
  std::optional<ordered_json> value;
  std::vector<credential::EndpointAddr> expected;
};

// Unusable entries are skipped one by one and do not fail the call, so a bad endpoint cannot cost
// the good ones beside it.
TEST(EndpointAddrsFromLocalEndpoints, KeepsObjectsWithStringIpAndPortFrom1To65535) {
  // Only the first entry survives. The others have no port, a numeric ip, port 0, port 65536, and
  // 80.0, which JSON parsing stores as a floating-point number and which is refused although its
  // value is whole.
  const auto six = ordered_json::parse(R"([
      {"ip": "10.0.0.2", "port": 7657},
      {"ip": "10.0.0.3"},
      {"ip": 167772164, "port": 7657},
      {"ip": "10.0.0.5", "port": 0},
      {"ip": "10.0.0.6", "port": 65536},
      {"ip": "10.0.0.7", "port": 80.0}])");
  // An object that would be valid as an entry yields nothing when it is not inside an array. The
  // ip only has to be a string: "host.lan" is kept, and the unknown member x is ignored.
  const EndpointsCase cases[] = {
      {"six", six, {{"10.0.0.2", 7657}}},
      {"absent", std::nullopt, {}},
      {"null", ordered_json(nullptr), {}},
      {"object", ordered_json{{"ip", "10.0.0.2"}, {"port", 7657}}, {}},
      {"negative and largest", ordered_json::parse(R"([{"ip":"a","port":-1},{"ip":"host.lan","port":65535,"x":1}])"),
       {{"host.lan", 65535}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(credential::endpoint_addrs_from_local_endpoints(c.value), c.expected);
  }
}

TEST(ParseCaChain, NoCertificateIsAPairingError) {
  // No texts, a text without a certificate, and blank texts all end in the same error, so a caller
  // cannot get an empty chain back as a success.
  const std::vector<std::vector<std::string>> empties = {{}, {"no certificate here"}, {"", ""}};
  for (const auto& texts : empties) {
    auto chain = relay_pairing::parse_ca_chain(texts);
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(chain.error(), TransportError(transport_error::Pairing{"relay response missing ca chain"}));
  }
  const auto ca = certs::home_ca();
  const auto other = certs::home_ca();
  // One text may hold no certificate, one or several. These three give 1 + 0 + 2 = 3 entries in
  // reading order; the blank text is passed over and the repeated authority is not merged away.
  auto chain = relay_pairing::parse_ca_chain({ca.pem, "", other.pem + ca.pem});
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(*chain, (std::vector<tls::Der>{ca.der, other.der, ca.der}));
}

// Eight bytes become sixteen digits; small values keep their leading zero.
TEST(HexLower, IsTheCoreHelper) {
  const std::uint8_t seed[] = {0, 1, 2, 3, 4, 5, 6, 0xab};
  EXPECT_EQ(tarnwick_core_support::hex::encode_lower(seed), "00010203040506ab");
}

// ---- credential_from_direct_pair_response ----------------------------------------------------

class DirectReply : public ::testing::Test {
 protected:
  // Prepares a reply that should be accepted, with a certificate issued for the freshly generated
  // key, so that a test changes just the part it is about. A failed ASSERT here keeps the test
  // body from running on half-filled members.
  void SetUp() override {
    auto made = credential::generate_csr("Phone");
    ASSERT_TRUE(made.has_value());
    generated = *made;
    auto cert = tarnwick_test::issue_from_csr(generated.csr_pem, ca);
    ASSERT_TRUE(cert.has_value());
    issued = *cert;
    // The fingerprint is taken over the DER bytes of the certificate, not over its PEM text.
    reply_json = {
        {"client_cert", issued.pem},
        {"ca_chain", {ca.pem}},
        {"instance_id", "id-1"},
        {"home_label", "Home"},
        {"fingerprint", "sha256:" + vorn_core::ca::sha256_hex(issued.der)},
        {"home_attestation", "att"},
        {"local_endpoints", {{{"ip", "10.0.0.2"}, {"port", 7657}}}},
    };
  }

  std::expected<credential::DeviceCredential, TransportError> run(std::uint16_t status, std::string body) {
    vorn_core::http::HttpResponse reply;
    reply.status = status;
    reply.body = vorn_core::bytes_of(body);
    return credential_from_direct_pair_response(std::move(reply), generated, pin, {{"10.0.0.9", 7657}});
  }
  // Serializes reply_json at the moment of the call, so edits have to be made before it.
  std::expected<credential::DeviceCredential, TransportError> run() { return run(200, reply_json.dump()); }

  // Has its value before SetUp runs, which signs the device certificate with it. GoogleTest builds
  // a new fixture for each test, so edits to the reply do not carry over.
  certs::Certificate ca = certs::home_ca();
  credential::GeneratedCsr generated;
  tarnwick_test::IssuedCertificate issued;
  ordered_json reply_json;
  // A recognizable 16-byte value that must come back unchanged as ca_fingerprint_prefix.
  std::vector<std::uint8_t> pin = std::vector<std::uint8_t>(16, 0xAB);
};

TEST_F(DirectReply, BecomesACredential) {
  auto credential = run();
  ASSERT_TRUE(credential.has_value()) << transport_error_code(credential.error());
  EXPECT_EQ(credential->client_cert_pem, issued.pem);
  EXPECT_EQ(credential->private_key_pem, generated.private_key_pem);
  EXPECT_EQ(credential->ca_chain_pem, std::vector<std::string>{ca.pem});
  EXPECT_EQ(credential->ca_fingerprint_prefix, pin);
  EXPECT_EQ(credential->instance_id, "id-1");
  EXPECT_EQ(credential->home_label, "Home");
  EXPECT_EQ(credential->home_attestation, "att");
  // The reply's endpoints are kept as the JSON that arrived, while lan_endpoints holds the address
  // given by the caller.
  EXPECT_EQ(credential->local_endpoints, reply_json["local_endpoints"]);
  EXPECT_EQ(credential->lan_endpoints, (std::vector<credential::EndpointAddr>{{"10.0.0.9", 7657}}));
  // A direct pairing involves no relay, so these three must stay empty.
  EXPECT_FALSE(credential->relay_origin || credential->device_token || credential->device_token_expires_at);
}

TEST_F(DirectReply, TwoCertificatesAreKeptWhole) {
  // The fingerprint in the reply is still that of the issued certificate alone. Acceptance shows
  // that it is compared with the first certificate of the text, not with the text as a whole.
  reply_json["client_cert"] = issued.pem + ca.pem;
  auto credential = run();
  ASSERT_TRUE(credential.has_value());
  EXPECT_EQ(credential->client_cert_pem, issued.pem + ca.pem);
}

TEST_F(DirectReply, Refusals) {
  // The computed side of the mismatch message is lower-case hex. Upper-casing the same digest
  // shows that the comparison is exact about case.
  const std::string right = vorn_core::ca::sha256_hex(issued.der);
  std::string upper = right;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // A certificate from the same authority but for a different key, so the issuer cannot be the
  // reason for its refusal.
  auto other = credential::generate_csr("Other");
  ASSERT_TRUE(other.has_value());
  const auto foreign = tarnwick_test::issue_from_csr(other->csr_pem, ca);
  ASSERT_TRUE(foreign.has_value());

  // An empty edit leaves the good reply as it is, and raw_body, when present, is sent in place of
  // the JSON.
  struct Case {
    std::string name;
    std::uint16_t status;
    std::function<void(ordered_json&)> edit;
    std::optional<std::string> raw_body;
    TransportError expected;
  };
  const Case cases[] = {
      {"403 empty", 403, {}, "", transport_error::HttpStatus{403, "rejection-body bytes=0 sha256=e3b0c44298fc"}},
      {"upper-case fingerprint", 200, [&](ordered_json& r) { r["fingerprint"] = "sha256:" + upper; }, std::nullopt,
       transport_error::Pairing{"client cert fingerprint mismatch (journal: sha256:" + upper + ", computed: sha256:" +
                                right + ")"}},
      {"no certificate", 200, [](ordered_json& r) { r["client_cert"] = "nothing"; }, std::nullopt,
       transport_error::Pairing{"pair response carried no client cert"}},
      {"another key", 200,
       [&](ordered_json& r) {
         // The fingerprint has to be changed along with the certificate. Otherwise the reply would
         // also fail the fingerprint comparison, and the key check might not be what refused it.
         r["client_cert"] = foreign->pem;
         r["fingerprint"] = "sha256:" + vorn_core::ca::sha256_hex(foreign->der);
       },
       std::nullopt, transport_error::Pairing{"client certificate public key does not match generated key"}},
      {"no fingerprint", 200, [](ordered_json& r) { r.erase("fingerprint"); }, std::nullopt,
       transport_error::Json{"missing field `fingerprint`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ordered_json body = reply_json;
    // Calling an empty std::function throws, and the 403 row has no edit.
    if (c.edit) c.edit(body);
    // An empty string is still a present value, so the 403 row really sends an empty body and does
    // not fall back to the JSON.
    auto credential = run(c.status, c.raw_body.value_or(body.dump()));
    ASSERT_FALSE(credential.has_value());
    // For JSON errors only the kind is compared; the text given in the table is not checked.
    if (std::holds_alternative<transport_error::Json>(c.expected)) {
      EXPECT_TRUE(std::holds_alternative<transport_error::Json>(credential.error()));
    } else {
      EXPECT_EQ(credential.error(), c.expected);
    }
  }
}

// The key is a real P-256 key, so the certificate is the only bad input. Undecodable bytes get a
// message of their own, distinct from the one for a key that does not match.
TEST(VerifyClientCertKeyBinding, MalformedCertificate) {
  const std::uint8_t junk[] = {0x30, 0x01};
  const auto key = certs::Key(certs::KeyType::P256).spki_der();
  const auto bound = verify_client_cert_key_binding(junk, key);
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), TransportError(transport_error::Pairing{"client certificate public key is malformed"}));
}

}  // namespace
}  // namespace vorn_transport::pairing
