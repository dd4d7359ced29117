#include "vorn_transport/spki_pin.h"

#include <gtest/gtest.h>

#include "support/test_certificates.h"

namespace vorn_transport::spki_pin {
namespace {

namespace certs = tarnwick_test::certs;
using namespace std::chrono_literals;

TEST(VerifyCaSelfSigned, OwnKeyWhateverTheNames) {
  const auto renamed = certs::make({.common_name = "home ca", .ca = true, .issuer_common_name = "someone else"});
  EXPECT_TRUE(verify_ca_self_signed(renamed.der).has_value());
  for (const auto key : {certs::KeyType::P256, certs::KeyType::P384, certs::KeyType::Rsa2048, certs::KeyType::Ed25519}) {
    EXPECT_TRUE(verify_ca_self_signed(certs::home_ca(key).der).has_value());
  }
  const auto ca = certs::home_ca();
  const auto issued = certs::make({.common_name = "home ca", .ca = true}, &ca);  // signed by another key
  EXPECT_EQ(verify_ca_self_signed(issued.der).error(), TransportError(transport_error::Pairing{"relay ca not self signed"}));
  EXPECT_FALSE(verify_ca_self_signed(std::vector<std::uint8_t>{0x30, 0x00}).has_value());
}

TEST(VerifyLivePeerBinding, Table) {
  const auto ca = certs::home_ca();
  const auto expired_ca = certs::make({.common_name = "old ca", .ca = true, .not_before = -48h, .not_after = -24h});
  const auto other_ca = certs::home_ca();
  struct Case {
    const char* name;
    certs::Certificate leaf;
    const certs::Certificate* ca;
    bool accepted;
  };
  const Case cases[] = {
      {"valid leaf", certs::server_leaf(ca), &ca, true},
      {"no extended key usage", certs::make({.common_name = "home"}, &ca), &ca, true},
      {"serverAuth among others", certs::make({.extended_key_usages = {"clientAuth", "serverAuth"}}, &ca), &ca, true},
      {"expired CA", certs::server_leaf(expired_ca), &expired_ca, true},
      {"expired leaf", certs::make({.not_before = -48h, .not_after = -24h, .extended_key_usages = {"serverAuth"}}, &ca),
       &ca, false},
      {"leaf not yet valid", certs::make({.not_before = 24h, .not_after = 48h}, &ca), &ca, false},
      {"clientAuth only", certs::make({.extended_key_usages = {"clientAuth"}}, &ca), &ca, false},
      {"SHA-1 signature", certs::make({.digest = "SHA1"}, &ca), &ca, false},
      {"leaf of another CA", certs::server_leaf(other_ca), &ca, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = verify_live_peer_binding(c.leaf.der, c.ca->der);
    EXPECT_EQ(result.has_value(), c.accepted);
    if (!result) {
      EXPECT_EQ(result.error(), TransportError(transport_error::Pairing{"relay peer leaf not signed by pinned ca"}));
    }
  }
}

}  // namespace
}  // namespace vorn_transport::spki_pin
