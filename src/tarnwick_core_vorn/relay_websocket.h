// The home's relay service (`vorn service`), not the observer's link.
// The service's WebSocket to the relay (listen session and tunnels) on the shared client: its
// upgrade request with the token checks and the bearer header, its 30-second open, and the two
// halves the listen and tunnel tasks use.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/tls_roots.h"
#include "tarnwick_core_net/websocket_client.h"

namespace tarnwick_core_vorn::relay_websocket {

namespace tls_roots = tarnwick_core_net::tls_roots;

enum class RelayConnectErrorKind { InvalidRequest, Connect, HttpStatus };

struct RelayConnectError {
  RelayConnectErrorKind kind;
  std::uint16_t status = 0;  // for HttpStatus
  bool operator==(const RelayConnectError&) const = default;
};

std::string_view describe(RelayConnectErrorKind kind);

// How long opening may take in all (resolve, TCP, TLS, upgrade) before it fails as Connect:
// a relay that accepts TCP and never answers must not hold an attempt forever.
inline constexpr std::chrono::seconds kOpenDeadline{30};

using UpgradeRequest = tarnwick_core_net::websocket_client::UpgradeRequest;

// The GET upgrade request for `url` with "Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
// "Sec-WebSocket-Key" and "authorization: Bearer <token>", in that order. InvalidRequest for a URL
// that is not a URI or has no host, and for a token with a control byte (tab aside) or 127.
[[nodiscard]] std::expected<UpgradeRequest, RelayConnectError> relay_request(std::string_view url, std::string_view token);

struct ConnectOptions {
  // TCP keepalive with short timers, for a long-lived socket the home never writes on.
  bool keepalive = false;
  // Trust for wss; the compiled-in public roots unless a test supplies its own authority.
  std::optional<tls_roots::TrustAnchors> anchors;
};

using Connection = tarnwick_core_net::websocket_client::Connection;
using MessageRooms = tarnwick_core_net::websocket_client::MessageRooms;

// The sending half.
class RelaySink {
 public:
  explicit RelaySink(std::shared_ptr<Connection> c) : connection_(std::move(c)) {}
  // One Binary message; false when it could not be written.
  boost::asio::awaitable<bool> send_binary(std::string_view payload);
  // The first n bytes a read left in `rooms`, as Binary messages of the rooms' size in one write
  // (masked where they lie); false when they could not be written.
  boost::asio::awaitable<bool> send_binary_rooms(MessageRooms& rooms, std::size_t n);

 private:
  friend boost::asio::awaitable<void> close_relay(RelaySink& sink);
  std::shared_ptr<Connection> connection_;
};

// The receiving half.
class RelayStream {
 public:
  explicit RelayStream(std::shared_ptr<Connection> c) : connection_(std::move(c)) {}

 private:
  friend boost::asio::awaitable<std::optional<std::string>> next_payload(RelayStream& stream);
  std::shared_ptr<Connection> connection_;
};

using RelaySocket = std::pair<RelaySink, RelayStream>;

// Resolves, connects (each address in order), does TLS for wss and the client handshake. A token
// byte of 128 or above passes `relay_request` and is refused here as Connect, before anything is
// written.
boost::asio::awaitable<std::expected<RelaySocket, RelayConnectError>> connect_relay(std::string url, std::string token,
                                                                                     ConnectOptions options = {});

// The next Text or Binary payload; Pings are answered and skipped, Pongs skipped. None once the
// stream has ended (Close, end of stream, read or protocol error).
boost::asio::awaitable<std::optional<std::string>> next_payload(RelayStream& stream);

// Sends a Close without code or reason and shuts the sending side; failures are ignored.
boost::asio::awaitable<void> close_relay(RelaySink& sink);

}  // namespace tarnwick_core_vorn::relay_websocket
