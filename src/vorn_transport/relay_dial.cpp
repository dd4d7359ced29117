/*
 * Opens a relay WebSocket under a time limit and runs the inner TLS handshake over it, turning
 * each way of failing into a TransportError. open_websocket yields the shared connection that
 * inner_handshake takes, wraps as a byte stream and hands to the TLS carrier. The stream and its
 * termination handle share one record, which relay_reason_or consults so that the relay's own
 * reason replaces a vaguer error.
 */
#include "vorn_transport/relay_dial.h"

#include <string>

#include <boost/asio/this_coro.hpp>

#include "tarnwick_core_net/runtime.h"

namespace vorn_transport::relay_dial {

namespace asio = boost::asio;
namespace net = tarnwick_core_net;
namespace ws = tarnwick_core_net::websocket_client;

asio::awaitable<std::expected<std::shared_ptr<ws::Connection>, TransportError>> open_websocket(
    ws::UpgradeRequest request, std::chrono::steady_clock::duration limit, tls::ClientConfig outer,
    RefusalKind refusal) {
  ws::ConnectOptions connect;
  // The client's own limit stays behind ours, so running out of time reads as the time-out.
  connect.deadline = limit + std::chrono::seconds(1);
  // The scheme is read here because the next statement moves the request away. For any other
  // scheme `outer` goes unused.
  if (request.scheme == "wss") connect.tls_context = outer ? std::move(outer) : relay::outer_config();
  // Two layers come back: an empty outer one means the limit ran out, the inner one holds the
  // connection or its ConnectError.
  auto joined = co_await net::runtime::within(limit, ws::connect(std::move(request), std::move(connect)));
  if (!joined) co_return std::unexpected(transport_error::Io{IoErrorKind::TimedOut, "relay ws dial timed out"});
  if (*joined) co_return std::move(**joined);
  const ws::ConnectError& failure = joined->error();
  if (failure.kind == ws::ConnectErrorKind::UpgradeRefused) {
    co_return std::unexpected(transport_error::RelayTermination{refusal(failure.status)});
  }
  co_return std::unexpected(transport_error::Tls{"relay ws upgrade: " + failure.message});
}

asio::awaitable<std::expected<RelayCarrier, TransportError>> inner_handshake(std::shared_ptr<ws::Connection> connection,
                                                                             tls::ClientConfig config,
                                                                             std::chrono::steady_clock::duration limit) {
  // The handle outlives the duplex's move into the carrier and still sees how the WebSocket ended.
  auto [duplex, handle] = relay::WsByteDuplex::create(std::move(connection), co_await asio::this_coro::executor);
  auto inner = co_await net::runtime::within(
      limit, tls_carrier::over_relay_with_peer(std::move(duplex), std::move(config), std::string(tls::pinned_server_name)));
  if (!inner) co_return std::unexpected(transport_error::RelayTermination{RelayTerminationKind::Stalled});
  if (!*inner) {
    const TransportError& failure = inner->error();
    const auto* tls_failure = std::get_if<transport_error::Tls>(&failure);
    co_return std::unexpected(relay_reason_or(
        handle, tls_failure ? TransportError(transport_error::Tls{"inner relay handshake: " + tls_failure->message})
                            : failure));
  }
  co_return RelayCarrier{std::move(**inner), std::move(handle)};
}

TransportError relay_reason_or(const relay::RelayTerminationHandle& handle, TransportError error) {
  // After a Close 4401 the caller gets Unauthorized instead of `error`; with an empty record
  // `error` survives.
  if (const auto kind = handle.current_error()) return transport_error::RelayTermination{*kind};
  return error;
}

}  // namespace vorn_transport::relay_dial
