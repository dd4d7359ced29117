// The observer's link client, its I/O side (not the home's relay service).
// Relay control requests: one JSON POST on a connection of its own (HTTPS, or plain HTTP for a
// test or private relay), one reply, then the connection is closed. Nothing is retried here.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "vorn_core/http.h"
#include "vorn_core/wire_bytes.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::relay_http {

// "https://" or "http://", an authority (host, host:port, [IPv6] or [IPv6]:port), and at most
// one trailing "/".
struct RelayOrigin {
  std::string host;       // resolved, connected to, and the TLS server name; IPv6 without brackets
  std::string authority;  // as written (the host header's value)
  std::uint16_t port;     // explicit, else 443 for https and 80 for http
  bool tls;
  bool operator==(const RelayOrigin&) const = default;
};

// PairLink "unsupported relay origin scheme", "relay origin must be bare", "bad relay origin
// host" or "bad relay origin port".
[[nodiscard]] std::expected<RelayOrigin, TransportError> parse_relay_origin(std::string_view origin);

// "POST <path> HTTP/1.1", then host, accept, content-type, content-length and "connection:
// close", in that order and lower case, a blank line and the body.
vorn_core::Bytes build_request(std::string_view authority, std::string_view path, std::string_view body);

// True when the reply's content-length is a decimal number ("+" allowed) that the body reaches.
bool response_is_complete(const vorn_core::http::HttpResponse& response);

// Replies larger than this fail (Io, invalid data, "relay control reply too large"): the relay
// sends a few hundred bytes, and a peer must not make us gather without bound.
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// Each step's own deadline; tests shorten them.
struct Deadlines {
  std::chrono::steady_clock::duration connect = std::chrono::seconds(10);    // resolution included
  std::chrono::steady_clock::duration handshake = std::chrono::seconds(30);
  std::chrono::steady_clock::duration read = std::chrono::seconds(60);       // each read afresh
};

// Where https origins are trusted: the shared outer configuration unless a test gives another.
struct PostOptions {
  Deadlines deadlines;
  tls::ClientConfig tls;  // none: relay::outer_config()
};

// Sends one request and returns whatever reply the relay gave; the caller judges its status.
// The reply ends when its content-length is reached, or with the stream (a TLS peer closing
// without close_notify ends it too).
boost::asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> post_json(
    std::string origin, std::string path, std::string body, PostOptions options = {});

}  // namespace vorn_transport::relay_http
