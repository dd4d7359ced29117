// The observer's link client, its I/O side (not the home's relay service).
// The two steps every relay connection to a home takes: the relay WebSocket (pair dial or
// session dial), opened under one limit with the relay's refusals told apart by status, and the
// inner TLS to the home over it, whose failure reports the relay's reason when the relay ended
// the WebSocket.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/websocket_client.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/tls_carrier.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::relay_dial {

// What an upgrade answered with `status` instead of 101 means on this endpoint.
using RefusalKind = RelayTerminationKind (*)(std::uint16_t status);

// Opens the WebSocket for `request` (resolve, TCP, TLS with `outer` for "wss" — the public roots
// when none — and the upgrade) within `limit`: Io TimedOut "relay ws dial timed out" when time
// runs out, RelayTermination by `refusal` for an HTTP answer, Tls "relay ws upgrade: {words}"
// for any other failure.
boost::asio::awaitable<std::expected<std::shared_ptr<tarnwick_core_net::websocket_client::Connection>, TransportError>>
open_websocket(tarnwick_core_net::websocket_client::UpgradeRequest request, std::chrono::steady_clock::duration limit,
               tls::ClientConfig outer, RefusalKind refusal);

// The home's carrier over the relay and the record of how its WebSocket ends.
struct RelayCarrier {
  tls_carrier::PeerCarrier inner;
  relay::RelayTerminationHandle termination;
};

// Runs the inner TLS handshake (`config`, the pinned server name) over `connection` within
// `limit`: RelayTermination Stalled when time runs out; a failed handshake gives the relay's
// reason when the WebSocket ended with one, else Tls "inner relay handshake: {error}".
boost::asio::awaitable<std::expected<RelayCarrier, TransportError>> inner_handshake(
    std::shared_ptr<tarnwick_core_net::websocket_client::Connection> connection, tls::ClientConfig config,
    std::chrono::steady_clock::duration limit);

// The relay's reason when the WebSocket has ended with one, else `error` as it is.
TransportError relay_reason_or(const relay::RelayTerminationHandle& handle, TransportError error);

}  // namespace vorn_transport::relay_dial
