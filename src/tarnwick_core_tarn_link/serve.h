// `tarn link serve`'s runner: enrols the device with the relay when it may use one, builds the
// transport client from the observer's bundle, and opens the loopback gateway (the journal
// bridge, without a capability) on a runtime of two worker threads. The session it hands back
// serves until the resident command's shutdown signal answers, then stops the gateway.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_tarn_client/link_records.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_link/carrier_dial.h"
#include "tarnwick_core_tarn_link/status_tracker.h"
#include "vorn_transport/client.h"
#include "vorn_transport/journal_bridge.h"
#include "vorn_transport/relay_http.h"
#include "vorn_transport/transport_error.h"

namespace tarnwick_core_tarn_link::serve {

// Trades the home's instance id and attestation for a relay device token.
class RelayEnrollment {
 public:
  virtual ~RelayEnrollment() = default;
  virtual boost::asio::awaitable<std::expected<std::string, vorn_transport::TransportError>> enroll(
      std::string relay_origin, std::string instance_id, std::string home_attestation) = 0;
};

// The relay's own enrolment request (POST /enroll/device).
class VornRelayEnrollment final : public RelayEnrollment {
 public:
  explicit VornRelayEnrollment(vorn_transport::relay_http::PostOptions options = {}) : options_(std::move(options)) {}
  boost::asio::awaitable<std::expected<std::string, vorn_transport::TransportError>> enroll(
      std::string relay_origin, std::string instance_id, std::string home_attestation) override;

 private:
  vorn_transport::relay_http::PostOptions options_;
};

// What the runner depends on beyond its settings; tests bring their own.
struct ServeStarter {
  std::shared_ptr<const status_tracker::StatusClock> clock = std::make_shared<status_tracker::SystemStatusClock>();
  std::shared_ptr<RelayEnrollment> enrollment = std::make_shared<VornRelayEnrollment>();
};

// The limits of the gateway's network work; tests shorten them and point relay control requests
// at a loopback relay.
struct ServeLimits {
  carrier_dial::DialLimits dial{};
  vorn_transport::relay_http::PostOptions control{};  // the device token's refreshes
};

inline constexpr std::uint64_t kMaxRequestBody = 8 * 1024 * 1024;
inline constexpr std::string_view kCapabilityCookieName = "__tarnwick_link_cap";
inline constexpr std::string_view kObserverHeader = "x-tarnwick-observer";
inline constexpr std::string_view kProtocolVersionHeader = "x-tarnwick-protocol-version";

// The first 16 bytes of the SHA-256 of the chain's first certificate. CredentialInvalid for a
// chain without any certificate; Transport with the parse error for unreadable PEM.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, tarnwick_core_tarn_client::LinkServeFailure> ca_fp_prefix(
    const tarnwick_core_tarn_client::ObserverCredentialBundle& bundle);

// The host of each endpoint, in order.
std::vector<std::string> endpoint_hosts(const std::vector<tarnwick_core_tarn_client::LinkServeEndpoint>& endpoints);

// A transport error at the serving seam: its kind, detail and status kept.
tarnwick_core_tarn_client::LinkServeFailure transport_failure(const vorn_transport::TransportError& error);

class VornLinkServeSession final : public tarnwick_core_tarn_client::LinkServeSession {
 public:
  VornLinkServeSession(std::unique_ptr<tarnwick_core_net::runtime::Runtime> runtime,
                       vorn_transport::journal_bridge::JournalBridgeHandle bridge,
                       std::shared_ptr<const vorn_transport::client::TransportClient> client);
  // Stops the gateway without waiting when `serve` did not.
  ~VornLinkServeSession() override;

  std::uint16_t bound_port() const override { return port_; }
  // Serves until `shutdown` answers, then stops the gateway and its runtime; always succeeds.
  [[nodiscard]] std::expected<void, tarnwick_core_tarn_client::LinkServeFailure> serve(
      tarnwick_core_tarn_client::ShutdownSignal& shutdown) override;

  // The client the gateway dials with (LAN, relay-only, or LAN with the relay behind it).
  const vorn_transport::client::TransportClient& transport_client() const { return *client_; }

 private:
  void stop();

  std::unique_ptr<tarnwick_core_net::runtime::Runtime> runtime_;
  std::optional<vorn_transport::journal_bridge::JournalBridgeHandle> bridge_;
  std::shared_ptr<const vorn_transport::client::TransportClient> client_;
  std::uint16_t port_;
};

// Stateless: every `start` builds its gateway afresh.
class VornLinkServeRunner final : public tarnwick_core_tarn_client::LinkServeRunner {
 public:
  VornLinkServeRunner() = default;
  explicit VornLinkServeRunner(ServeStarter starter, ServeLimits limits = {})
      : starter_(std::move(starter)), limits_(std::move(limits)) {}

  // Binds 127.0.0.1 on the settings' port before returning; on failure nothing is left running.
  [[nodiscard]] std::expected<std::unique_ptr<tarnwick_core_tarn_client::LinkServeSession>, tarnwick_core_tarn_client::LinkServeFailure>
  start(tarnwick_core_tarn_client::LinkServeSettings settings) override;

 private:
  ServeStarter starter_{};
  ServeLimits limits_{};
};

}  // namespace tarnwick_core_tarn_link::serve
