/*
 * Checks how relay_request turns a URL and a token into the text of a WebSocket upgrade request,
 * or refuses them, without opening a socket. The result keeps the host and port to dial apart from
 * the Host header, which follows the form used in the URL. The calls share no state, so the tests
 * need no order.
 */
#include "tarnwick_core_vorn/relay_websocket.h"

#include <gtest/gtest.h>

namespace tarnwick_core_vorn::relay_websocket {
namespace {

TEST(RelayRequest, ExactHeadersInOrder) {
  auto request = relay_request("ws://relay.example:8080/session/listen?instance=i&token=t%2B", "t+");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->host, "relay.example");
  EXPECT_EQ(request->port, "8080");
  // A WebSocket key is 16 random bytes in base64, which gives 24 characters with padding.
  EXPECT_EQ(request->key.size(), 24u);
  EXPECT_EQ(request->text, "GET /session/listen?instance=i&token=t%2B HTTP/1.1\r\n"
                           "Host: relay.example:8080\r\n"
                           "Connection: Upgrade\r\n"
                           "Upgrade: websocket\r\n"
                           "Sec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: " + request->key + "\r\n"
                           "authorization: Bearer t+\r\n"
                           "\r\n");
  EXPECT_NE(relay_request("ws://h/x", "t")->key, request->key);  // fresh for every request
}

TEST(RelayRequest, HostAndPortForms) {
  auto secure = relay_request("wss://relay.example/session/listen", "t");
  // The default port is filled in for dialling but left out of the Host header.
  EXPECT_EQ(secure->port, "443");
  EXPECT_NE(secure->text.find("\r\nHost: relay.example\r\n"), std::string::npos);
  auto v6 = relay_request("ws://[::1]:9/x", "t");
  // The brackets are dropped from the address to dial and kept in the header, where they separate
  // it from the port.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_NE(v6->text.find("\r\nHost: [::1]:9\r\n"), std::string::npos);
  EXPECT_EQ(relay_request("ws://h", "t")->text.substr(0, 15), "GET / HTTP/1.1\r");
}

TEST(RelayRequest, InvalidRequests) {
  const RelayConnectError invalid{RelayConnectErrorKind::InvalidRequest};
  EXPECT_EQ(relay_request("/session/listen?instance=i", "t").error(), invalid);  // no host
  EXPECT_EQ(relay_request("ws:///x", "t").error(), invalid);
  EXPECT_EQ(relay_request("ws://h/tunnel/a b?x=1", "t").error(), invalid);  // not a URL path
  EXPECT_EQ(relay_request("ws://h/tunnel/a\"b", "t").error(), invalid);
  EXPECT_EQ(relay_request("ws://h/x", "line\nfeed").error(), invalid);
  // The explicit length 4 keeps the NUL in the string; built from the literal alone it would end
  // at "nul" and be valid.
  EXPECT_EQ(relay_request("ws://h/x", std::string("nul\0", 4)).error(), invalid);
  EXPECT_EQ(relay_request("ws://h/x", "del\x7F").error(), invalid);
  EXPECT_TRUE(relay_request("ws://h/x", "tab\tok").has_value());
  EXPECT_TRUE(relay_request("ws://h/x", "caf\xC3\xA9").has_value());  // refused later, as Connect
}

}  // namespace
}  // namespace tarnwick_core_vorn::relay_websocket
