/*
 * Checks that over 100 built-in roots are present and that text without PEM yields no anchors.
 */
#include "tarnwick_core_net/tls_roots.h"

#include <gtest/gtest.h>

namespace tarnwick_core_net::tls_roots {
namespace {

TEST(TrustAnchors, BuiltInRootsAreCompiledIn) {
  EXPECT_GT(TrustAnchors::builtin().size(), 100u);
  EXPECT_EQ(TrustAnchors::from_pem("not pem"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_core_net::tls_roots
