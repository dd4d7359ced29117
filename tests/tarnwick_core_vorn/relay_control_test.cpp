#include "tarnwick_core_vorn/relay_control.h"

#include <gtest/gtest.h>

namespace tarnwick_core_vorn::relay_control {
namespace {

struct UrlCase {
  std::string base, path, instance, token, expected;
};

// The observer's dial URLs (vorn_core::relay, tests/vorn_core/relay_test.cpp) rewrite the scheme
// with the same helper but differ in the rows marked "dial differs": they refuse any scheme but
// exact "http://" and "https://", drop only one trailing '/', and write a space as %20. The listen
// URL's base comes from the service's own settings, so it keeps an unknown scheme as it is.
const UrlCase kUrls[] = {
    // dial differs: a space is %20 there
    {"https://relay.example/", "/session/listen", "a b/c", "t+k n",
     "wss://relay.example/session/listen?instance=a+b%2Fc&token=t%2Bk+n"},
    {"http://relay.example:8080", "/tunnel/7", "i", "t", "ws://relay.example:8080/tunnel/7?instance=i&token=t"},
    // dial differs: both schemes are refused there
    {"wss://relay.example", "/session/listen", "i", "t", "wss://relay.example/session/listen?instance=i&token=t"},
    {"HTTPS://relay.example", "/session/listen", "i", "t", "HTTPS://relay.example/session/listen?instance=i&token=t"},
    // dial differs: only one '/' goes there
    {"https://relay.example//", "/session/listen", "i", "t", "wss://relay.example/session/listen?instance=i&token=t"},
    {"https://relay.example///", "/x", "t\xC3\xB5", "-._~", "wss://relay.example/x?instance=t%C3%B5&token=-._~"},
    {"", "/session/listen", "i", "t", "/session/listen?instance=i&token=t"},
};

TEST(RelayTunnelUrl, Table) {
  for (const auto& c : kUrls) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(relay_tunnel_url(c.base, c.path, c.instance, c.token), c.expected);
  }
}

struct AnnouncementCase {
  std::string payload;
  std::optional<std::string> expected;
};

const AnnouncementCase kAnnouncements[] = {
    {R"({"type":"incoming","tunnel_id":"abc"})", "abc"},
    {R"(  {"tunnel_id":42,"type":"incoming","extra":[1]} )", "42"},
    {R"({"type":"incoming","tunnel_id":-7})", "-7"},
    {R"({"type":"incoming","tunnel_id":18446744073709551615})", "18446744073709551615"},
    {R"({"type":"incoming","tunnel_id":18446744073709551616})", std::nullopt},
    {R"({"type":"incoming","tunnel_id":4.2})", std::nullopt},
    {R"({"type":"incoming","tunnel_id":1e3})", std::nullopt},
    {R"({"type":"incoming","tunnel_id":""})", std::nullopt},
    {R"({"type":"incoming","tunnel_id":null})", std::nullopt},
    {R"({"type":"incoming","tunnel_id":true})", std::nullopt},
    {R"({"type":"incoming"})", std::nullopt},
    {R"({"type":"other","tunnel_id":"a"})", std::nullopt},
    {R"({"type":"Incoming","tunnel_id":"a"})", std::nullopt},
    {R"([{"type":"incoming","tunnel_id":"a"}])", std::nullopt},
    {R"({"type":"incoming","tunnel_id":"a"} x)", std::nullopt},
    {"not json", std::nullopt},
    {"{\"type\":\"incoming\",\"tunnel_id\":\"a\xFF\"}", std::nullopt},
    // Nested past the JSON reader's limit: not a message at all.
    {R"({"type":"incoming","tunnel_id":"a","extra":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
     std::nullopt},
};

TEST(AnnouncedTunnelId, Table) {
  for (const auto& c : kAnnouncements) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(announced_tunnel_id(c.payload), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick_core_vorn::relay_control
