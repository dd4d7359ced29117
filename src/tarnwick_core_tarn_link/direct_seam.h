// Direct (LAN) pairing's network side: TCP to one endpoint of the home, TLS pinned to the home's
// CA by the pair link's fingerprint prefix, and the one framed pairing request.
#pragma once

#include <chrono>

#include "vorn_transport/connection.h"
#include "vorn_transport/pairing.h"

namespace tarnwick_core_tarn_link::direct_seam {

// Every network step's own limit; tests shorten them.
struct DirectLimits {
  std::chrono::steady_clock::duration connect = std::chrono::seconds(10);
  std::chrono::steady_clock::duration handshake = std::chrono::seconds(10);
  vorn_transport::connection::Deadlines exchange{};
};

// Records where to connect; opens nothing and never fails.
class VornDirectPairingSeam final : public vorn_transport::pairing::DirectPairingSeam {
 public:
  explicit VornDirectPairingSeam(DirectLimits limits = {}) : limits_(limits) {}
  boost::asio::awaitable<
      std::expected<std::unique_ptr<vorn_transport::pairing::PreparedDirectPairConnection>, vorn_transport::TransportError>>
  prepare(vorn_transport::tls::ClientConfig config, vorn_transport::credential::EndpointAddr endpoint) override;

 private:
  DirectLimits limits_;
};

// One endpoint, one request: connects, runs the pinned handshake and carries the request; the
// socket is closed on every path.
class VornPreparedDirectPairConnection final : public vorn_transport::pairing::PreparedDirectPairConnection {
 public:
  VornPreparedDirectPairConnection(vorn_transport::tls::ClientConfig config,
                                   vorn_transport::credential::EndpointAddr endpoint, DirectLimits limits)
      : config_(std::move(config)), endpoint_(std::move(endpoint)), limits_(limits) {}
  boost::asio::awaitable<std::expected<vorn_core::http::HttpResponse, vorn_transport::TransportError>> send(
      vorn_transport::pairing::PairHttpRequest request) && override;

 private:
  vorn_transport::tls::ClientConfig config_;
  vorn_transport::credential::EndpointAddr endpoint_;
  DirectLimits limits_;
};

}  // namespace tarnwick_core_tarn_link::direct_seam
