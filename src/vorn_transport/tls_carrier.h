// Carriers: TLS to a home, under one of the configurations of tls.h, over a TCP connection (LAN)
// or over the relay's WebSocket byte stream. Callers put their own deadlines around the
// handshakes; the handshake presents the given server name (normally `tls::pinned_server_name`)
// and checks no name.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "vorn_transport/carrier_io.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::tls_carrier {

// Runs the client handshake over `socket`; Tls with `tls::handshake_failure_text` when it fails.
boost::asio::awaitable<std::expected<client::Carrier, TransportError>> over_tcp(boost::asio::ip::tcp::socket socket,
                                                                                 tls::ClientConfig config,
                                                                                 std::string server_name);

// The same over the relay WebSocket. A failed handshake is Tls; callers consult the duplex's
// termination handle first, which may know the relay's reason.
boost::asio::awaitable<std::expected<client::Carrier, TransportError>> over_relay(relay::WsByteDuplex duplex,
                                                                                   tls::ClientConfig config,
                                                                                   std::string server_name);

// A carrier and the first certificate the server presented in its handshake (none when it
// presented none).
struct PeerCarrier {
  client::Carrier carrier;
  std::optional<tls::Der> peer_leaf;
};

// over_relay, keeping the server's end-entity certificate for checks after the handshake.
boost::asio::awaitable<std::expected<PeerCarrier, TransportError>> over_relay_with_peer(relay::WsByteDuplex duplex,
                                                                                         tls::ClientConfig config,
                                                                                         std::string server_name);

}  // namespace vorn_transport::tls_carrier
