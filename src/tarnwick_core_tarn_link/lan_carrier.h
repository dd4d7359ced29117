// TLS to one of the home's LAN endpoints, pinned by the given configuration: TCP under one limit,
// no Nagle delay, then the handshake (presenting the pinned server name) under another. Pairing
// and the carrier dial take this same road, with the same time-out and failure texts.
#pragma once

#include <chrono>
#include <expected>

#include <boost/asio/awaitable.hpp>

#include "vorn_transport/carrier_io.h"
#include "vorn_transport/credential.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace tarnwick_core_tarn_link::lan_carrier {

struct LanLimits {
  std::chrono::steady_clock::duration connect;
  std::chrono::steady_clock::duration handshake;
};

// Io TimedOut "connect to {host}:{port} timed out" or the connection's own I/O error; Io
// TimedOut "tls handshake to {host}:{port} timed out"; Tls "handshake to {host}:{port}: {error}".
// The socket is closed on every failure.
boost::asio::awaitable<std::expected<vorn_transport::client::Carrier, vorn_transport::TransportError>> open(
    const vorn_transport::credential::EndpointAddr& endpoint, vorn_transport::tls::ClientConfig config,
    LanLimits limits);

}  // namespace tarnwick_core_tarn_link::lan_carrier
