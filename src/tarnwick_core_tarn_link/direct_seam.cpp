#include "tarnwick_core_tarn_link/direct_seam.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <fmt/format.h>

#include "tarnwick_core_net/runtime.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls_carrier.h"

namespace tarnwick_core_tarn_link::direct_seam {

namespace asio = boost::asio;
using asio::ip::tcp;
using vorn_transport::IoErrorKind;
using vorn_transport::TransportError;
namespace transport_error = vorn_transport::transport_error;

namespace {

asio::awaitable<std::expected<tcp::socket, TransportError>> connect(const vorn_transport::credential::EndpointAddr& endpoint) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_error, results] = co_await resolver.async_resolve(
      endpoint.host, std::to_string(endpoint.port), asio::as_tuple(asio::use_awaitable));
  if (resolve_error) co_return std::unexpected(vorn_transport::relay::io_error_of(resolve_error));
  tcp::socket socket(executor);
  auto [connect_error, connected] = co_await asio::async_connect(socket, results, asio::as_tuple(asio::use_awaitable));
  if (connect_error) co_return std::unexpected(vorn_transport::relay::io_error_of(connect_error));
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::move(socket);
}

}  // namespace

asio::awaitable<std::expected<std::unique_ptr<vorn_transport::pairing::PreparedDirectPairConnection>, TransportError>>
VornDirectPairingSeam::prepare(vorn_transport::tls::ClientConfig config, vorn_transport::credential::EndpointAddr endpoint) {
  co_return std::make_unique<VornPreparedDirectPairConnection>(std::move(config), std::move(endpoint), limits_);
}

asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> VornPreparedDirectPairConnection::send(
    vorn_transport::pairing::PairHttpRequest request) && {
  const auto where = fmt::format("{}:{}", endpoint_.host, endpoint_.port);
  auto socket = co_await tarnwick_core_net::runtime::within(limits_.connect, connect(endpoint_));
  if (!socket) {
    co_return std::unexpected(transport_error::Io{IoErrorKind::TimedOut, fmt::format("connect to {} timed out", where)});
  }
  if (!*socket) co_return std::unexpected(socket->error());

  auto carrier = co_await tarnwick_core_net::runtime::within(
      limits_.handshake, vorn_transport::tls_carrier::over_tcp(std::move(**socket), std::move(config_),
                                                               std::string(vorn_transport::tls::pinned_server_name)));
  if (!carrier) {
    co_return std::unexpected(
        transport_error::Io{IoErrorKind::TimedOut, fmt::format("tls handshake to {} timed out", where)});
  }
  if (!*carrier) {
    if (const auto* tls = std::get_if<transport_error::Tls>(&carrier->error())) {
      co_return std::unexpected(transport_error::Tls{fmt::format("handshake to {}: {}", where, tls->message)});
    }
    co_return std::unexpected(carrier->error());
  }
  co_return co_await vorn_transport::connection::send_framed_request(std::move(**carrier), std::move(request),
                                                                      limits_.exchange);
}

}  // namespace tarnwick_core_tarn_link::direct_seam
