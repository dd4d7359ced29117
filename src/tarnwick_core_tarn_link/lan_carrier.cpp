/*
 * Opens a TCP connection and runs the TLS handshake over it, each step under its own limit. Both
 * steps give a two-layered result: the outer layer is empty when the time ran out, the inner one
 * holds the step's own error.
 */
#include "tarnwick_core_tarn_link/lan_carrier.h"

#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_connect.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls_carrier.h"

namespace tarnwick_core_tarn_link::lan_carrier {

namespace asio = boost::asio;
namespace runtime = tarnwick_core_net::runtime;
using asio::ip::tcp;
using vorn_transport::IoErrorKind;
using vorn_transport::TransportError;
namespace transport_error = vorn_transport::transport_error;

// The endpoint is taken by reference in a coroutine, so the caller must keep it alive until the
// awaited result is there.
asio::awaitable<std::expected<vorn_transport::client::Carrier, TransportError>> open(
    const vorn_transport::credential::EndpointAddr& endpoint, vorn_transport::tls::ClientConfig config,
    LanLimits limits) {
  // Used in the error texts only: host "home" and port 8443 give "home:8443".
  const auto where = fmt::format("{}:{}", endpoint.host, endpoint.port);
  auto socket = co_await runtime::within(
      limits.connect, tarnwick_core_net::tls_connect::connect_tcp(endpoint.host, std::to_string(endpoint.port)));
  if (!socket) {
    co_return std::unexpected(transport_error::Io{IoErrorKind::TimedOut, fmt::format("connect to {} timed out", where)});
  }
  if (!*socket) co_return std::unexpected(vorn_transport::relay::io_error_of(socket->error()));
  // Failing to set the option only costs latency, so the error is dropped and the connection goes
  // on.
  boost::system::error_code ignored;
  (*socket)->set_option(tcp::no_delay(true), ignored);

  auto carrier = co_await runtime::within(
      limits.handshake, vorn_transport::tls_carrier::over_tcp(std::move(**socket), std::move(config),
                                                              std::string(vorn_transport::tls::pinned_server_name)));
  // The outer layer has to be tested before `*carrier` is touched, since a time-out leaves nothing
  // inside.
  if (!carrier) {
    co_return std::unexpected(
        transport_error::Io{IoErrorKind::TimedOut, fmt::format("tls handshake to {} timed out", where)});
  }
  if (!*carrier) {
    // Only Tls errors get the address put in front of their message; other kinds pass through
    // unchanged.
    if (const auto* tls = std::get_if<transport_error::Tls>(&carrier->error())) {
      co_return std::unexpected(transport_error::Tls{fmt::format("handshake to {}: {}", where, tls->message)});
    }
    co_return std::unexpected(carrier->error());
  }
  co_return std::move(**carrier);
}

}  // namespace tarnwick_core_tarn_link::lan_carrier
