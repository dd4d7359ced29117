#include "vorn_core/relay.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn_core::relay;

struct UrlCase {
  std::string origin;
  std::string instance;
  std::expected<std::string, DialUrlError> dial;
  std::expected<std::string, DialUrlError> pair_dial;
};

// The relay service's listen URLs (tarnwick_core_vorn::relay_control, its relay_control_test.cpp)
// rewrite the scheme with the same helper but differ in the rows marked "listen differs": they
// keep an unknown scheme, drop every trailing '/', and write a space as '+'.
TEST(RelayUrls, Table) {
  const auto bad = std::unexpected(DialUrlError::UnsupportedScheme);
  const UrlCase cases[] = {
      {"https://relay.example/", "abc", "wss://relay.example/session/dial?instance=abc",
       "wss://relay.example/session/pair-dial"},
      {"https://relay.example", "abc", "wss://relay.example/session/dial?instance=abc",
       "wss://relay.example/session/pair-dial"},
      {"http://127.0.0.1:8080", "abc", "ws://127.0.0.1:8080/session/dial?instance=abc",
       "ws://127.0.0.1:8080/session/pair-dial"},
      {"https://relay.example/base//", "x", "wss://relay.example/base//session/dial?instance=x",
       "wss://relay.example/base//session/pair-dial"},
      // listen differs: every trailing '/' goes there
      {"https://relay.example//", "x", "wss://relay.example//session/dial?instance=x",
       "wss://relay.example//session/pair-dial"},
      // "wss://" itself ends in '/', and that one character goes.
      {"https://", "x", "wss://session/dial?instance=x", "wss://session/pair-dial"},
      // listen differs: a space is '+' there
      {"https://r", "a b", "wss://r/session/dial?instance=a%20b", "wss://r/session/pair-dial"},
      {"https://r", "\xC3\xA9", "wss://r/session/dial?instance=%C3%A9", "wss://r/session/pair-dial"},
      {"https://r", "", "wss://r/session/dial?instance=", "wss://r/session/pair-dial"},
      {"https://r", "Az09-._~", "wss://r/session/dial?instance=Az09-._~", "wss://r/session/pair-dial"},
      {"https://r", "a/b?c&d=e+f%", "wss://r/session/dial?instance=a%2Fb%3Fc%26d%3De%2Bf%25",
       "wss://r/session/pair-dial"},
      // listen differs on every row below: an unknown scheme is used as it is there
      {"HTTPS://relay.example", "x", bad, bad},
      {"Https://relay.example", "x", bad, bad},
      {"wss://relay.example", "x", bad, bad},
      {"ws://relay.example", "x", bad, bad},
      {"", "x", bad, bad},
      {"https:/relay.example", "x", bad, bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin + " " + c.instance);
    EXPECT_EQ(dial_url(c.origin, c.instance), c.dial);
    EXPECT_EQ(pair_dial_url(c.origin), c.pair_dial);
  }
}

TEST(RelayUrls, ErrorText) { EXPECT_EQ(describe(DialUrlError::UnsupportedScheme), "unsupported relay origin scheme"); }

}  // namespace
