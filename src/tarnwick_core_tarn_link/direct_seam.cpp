/*
 * Splits direct pairing into a step that only stores its inputs and a step that does all the
 * network work. The connection made by prepare keeps its own copy of the limits, so it does not
 * depend on the seam afterwards.
 */
#include "tarnwick_core_tarn_link/direct_seam.h"

#include "tarnwick_core_tarn_link/lan_carrier.h"

namespace tarnwick_core_tarn_link::direct_seam {

namespace asio = boost::asio;
using vorn_transport::TransportError;

asio::awaitable<std::expected<std::unique_ptr<vorn_transport::pairing::PreparedDirectPairConnection>, TransportError>>
VornDirectPairingSeam::prepare(vorn_transport::tls::ClientConfig config, vorn_transport::credential::EndpointAddr endpoint) {
  co_return std::make_unique<VornPreparedDirectPairConnection>(std::move(config), std::move(endpoint), limits_);
}

asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> VornPreparedDirectPairConnection::send(
    vorn_transport::pairing::PairHttpRequest request) && {
  // Uses up config_, which is why send is callable only on an rvalue. The endpoint goes in by
  // reference, so this object must live until the awaited call ends.
  auto carrier = co_await lan_carrier::open(endpoint_, std::move(config_), {limits_.connect, limits_.handshake});
  if (!carrier) co_return std::unexpected(carrier.error());
  co_return co_await vorn_transport::connection::send_framed_request(std::move(*carrier), std::move(request),
                                                                      limits_.exchange);
}

}  // namespace tarnwick_core_tarn_link::direct_seam
