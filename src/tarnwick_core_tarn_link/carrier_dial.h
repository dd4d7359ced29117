// The gateway's carrier opener: adds the observer's attribution headers to every forwarded
// request and dials one carrier to the home when the bridge asks: LAN passes first, then the
// relay with the device token, every wait cancellable so a dial abandoned at shutdown closes its
// sockets at once. Each dial ends with exactly one record in the status tracker.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "tarnwick_core_tarn_link/status_tracker.h"
#include "vorn_transport/client.h"
#include "vorn_transport/journal_bridge_status.h"

namespace tarnwick_core_tarn_link::carrier_dial {

// Every limit and pause of the dial; tests shorten them.
struct DialLimits {
  std::chrono::steady_clock::duration lan_connect = std::chrono::seconds(10);
  std::chrono::steady_clock::duration lan_handshake = std::chrono::seconds(10);
  std::chrono::steady_clock::duration lan_pause_step = std::chrono::milliseconds(250);
  int lan_passes = 5;
  std::chrono::steady_clock::duration relay_connect = std::chrono::seconds(10);
  std::chrono::steady_clock::duration relay_handshake = std::chrono::seconds(30);
  std::chrono::steady_clock::duration relay_pause_step = std::chrono::milliseconds(250);
  int relay_attempts = 5;
};

// The status tracker's reason and detail for a failed dial.
std::string failure_reason(const vorn_transport::TransportError& error);
std::string failure_detail(const vorn_transport::TransportError& error);

class TarnwickCarrierOpener final : public vorn_transport::journal_bridge::CarrierOpener {
 public:
  TarnwickCarrierOpener(std::string label, std::shared_ptr<vorn_transport::client::TransportClient> client,
                        std::shared_ptr<status_tracker::StatusTracker> tracker, DialLimits limits = {});

  // The given headers in order, then X-Tarnwick-Observer and X-Tarnwick-Protocol-Version "2".
  [[nodiscard]] std::expected<vorn_core::bridge::Headers, vorn_transport::TransportError> proxy_headers(
      const vorn_core::bridge::Headers& headers) override;
  boost::asio::awaitable<std::expected<vorn_transport::journal_bridge::DialedCarrier, vorn_transport::TransportError>>
  dial_carrier() override;

 private:
  std::string label_;
  std::shared_ptr<vorn_transport::client::TransportClient> client_;
  using DialOutcome = std::expected<vorn_transport::journal_bridge::DialedCarrier, vorn_transport::TransportError>;

  // Every pass over the LAN endpoints; the last endpoint's error, or NoEndpoint without endpoints.
  boost::asio::awaitable<DialOutcome> dial_lan();
  // The token check, then relay attempts with their pauses and the one forced token refresh.
  boost::asio::awaitable<DialOutcome> dial_relay(const std::string& relay_origin);
  // One WebSocket to the relay's dial endpoint and the pinned TLS inside it.
  boost::asio::awaitable<DialOutcome> relay_attempt(const std::string& relay_origin, const std::string& token);

  std::shared_ptr<status_tracker::StatusTracker> tracker_;
  DialLimits limits_;
};

}  // namespace tarnwick_core_tarn_link::carrier_dial
