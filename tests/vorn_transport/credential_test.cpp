/*
 * Checks how a credential is classified: a relay origin makes it a relay credential, with or
 * without LAN endpoints, and it is relay-only just when it has no LAN endpoints.
 */
#include "vorn_transport/credential.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn_transport::credential;

TEST(DeviceCredential, RelayAndRelayOnly) {
  DeviceCredential lan_only;
  lan_only.lan_endpoints = {EndpointAddr{"10.0.0.2", 7657}};
  EXPECT_FALSE(lan_only.is_relay());
  EXPECT_FALSE(lan_only.is_relay_only());

  DeviceCredential both = lan_only;
  both.relay_origin = "https://relay.example";
  EXPECT_TRUE(both.is_relay());
  EXPECT_FALSE(both.is_relay_only());

  DeviceCredential relay_only;
  relay_only.relay_origin = "https://relay.example";
  EXPECT_TRUE(relay_only.is_relay());
  EXPECT_TRUE(relay_only.is_relay_only());
}

}  // namespace
