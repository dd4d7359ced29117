/*
 * Opens the service's WebSocket to the relay and wraps it for the tasks that use it. The request
 * is built and its token checked first, then handed to the shared client, whose errors are mapped
 * to this module's three kinds. The sink and stream that come back share one connection, which
 * lives until the last holder lets go.
 */
#include "tarnwick_core_vorn/relay_websocket.h"

namespace tarnwick_core_vorn::relay_websocket {

namespace asio = boost::asio;
namespace ws = tarnwick_core_net::websocket_client;

std::string_view describe(RelayConnectErrorKind kind) {
  switch (kind) {
    case RelayConnectErrorKind::InvalidRequest: return "invalid relay request";
    case RelayConnectErrorKind::Connect: return "relay connect failed";
    case RelayConnectErrorKind::HttpStatus: return "relay refused the upgrade";
  }
  return "relay connect failed";
}

std::expected<UpgradeRequest, RelayConnectError> relay_request(std::string_view url, std::string_view token) {
  const RelayConnectError invalid{RelayConnectErrorKind::InvalidRequest};
  auto request = ws::upgrade_request(url);
  if (!request) return std::unexpected(invalid);
  std::string bearer = "Bearer ";
  bearer += token;
  // Checked before the header is set, so a token holding a line break cannot add header lines of
  // its own.
  if (!ws::is_header_value_safe(bearer)) return std::unexpected(invalid);
  request->set_header("authorization", bearer);
  return std::move(*request);
}

asio::awaitable<std::expected<RelaySocket, RelayConnectError>> connect_relay(std::string url, std::string token,
                                                                             ConnectOptions options) {
  auto request = relay_request(url, token);
  if (!request) co_return std::unexpected(request.error());
  ws::ConnectOptions open;
  open.deadline = kOpenDeadline;
  open.anchors = std::move(options.anchors);
  open.keepalive = options.keepalive;
  // This is what refuses the token bytes of 128 and above that relay_request lets through.
  open.ascii_header_values_only = true;
  auto connection = co_await ws::connect(std::move(*request), std::move(open));
  if (!connection) {
    switch (connection.error().kind) {
      case ws::ConnectErrorKind::InvalidRequest:
        co_return std::unexpected(RelayConnectError{RelayConnectErrorKind::InvalidRequest});
      case ws::ConnectErrorKind::UpgradeRefused:
        // The one kind that carries a status, so a caller can tell a 401 from a 503.
        co_return std::unexpected(RelayConnectError{RelayConnectErrorKind::HttpStatus, connection.error().status});
      case ws::ConnectErrorKind::Connect:
        break;
    }
    co_return std::unexpected(RelayConnectError{RelayConnectErrorKind::Connect});
  }
  co_return RelaySocket{RelaySink(*connection), RelayStream(*connection)};
}

asio::awaitable<bool> RelaySink::send_binary(std::string_view payload) {
  // The copy keeps the connection alive across the suspension even if the sink is destroyed
  // meanwhile. The body starts only when awaited, so the sink must still exist then.
  auto connection = connection_;
  co_return co_await connection->send_binary(payload);
}

asio::awaitable<bool> RelaySink::send_binary_rooms(MessageRooms& rooms, std::size_t n) {
  auto connection = connection_;
  co_return co_await connection->send_binary_rooms(rooms, n);
}

asio::awaitable<std::optional<std::string>> next_payload(RelayStream& stream) {
  auto connection = stream.connection_;
  for (;;) {
    auto message = co_await connection->read_message();
    // A Close, the end of the stream and a read or protocol error all end the payloads.
    if (!message || message->kind == ws::MessageKind::Close) co_return std::nullopt;
    // A message without bytes gives an empty string, which is not the nullopt that ends the
    // stream.
    co_return std::move(message->payload);
  }
}

asio::awaitable<void> close_relay(RelaySink& sink) {
  auto connection = sink.connection_;
  // The sending side is shut only after the Close went out, since nothing may follow it.
  if (co_await connection->send_close()) connection->shutdown_send();
}

}  // namespace tarnwick_core_vorn::relay_websocket
