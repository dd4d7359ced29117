#include "tarnwick_core_tarn_link/carrier_dial.h"

#include <type_traits>
#include <variant>

namespace tarnwick_core_tarn_link::carrier_dial {

namespace te = vorn_transport::transport_error;

namespace {

std::string termination_reason(vorn_transport::RelayTerminationKind kind) {
  using K = vorn_transport::RelayTerminationKind;
  switch (kind) {
    case K::HomeOffline: return "relay-home-offline";
    case K::Unauthorized: return "relay-unauthorized";
    case K::UnknownInstance: return "relay-unknown-instance";
    case K::PairWindowClosed: return "relay-pair-window-closed";
    case K::Overflow: return "relay-overflow";
    case K::Abnormal: return "relay-abnormal";
    case K::UpgradeRejected: return "relay-upgrade-rejected";
    case K::Stalled: return "relay-stalled";
  }
  return "relay-abnormal";
}

}  // namespace

std::string failure_reason(const vorn_transport::TransportError& error) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, te::Io>) return "io";
        else if constexpr (std::is_same_v<E, te::Tls>) return "tls";
        else if constexpr (std::is_same_v<E, te::Crypto>) return "crypto";
        else if constexpr (std::is_same_v<E, te::Mux>) return "mux";
        else if constexpr (std::is_same_v<E, te::Http>) return "http";
        else if constexpr (std::is_same_v<E, te::Json>) return "json";
        else if constexpr (std::is_same_v<E, te::PairLink>) return "pair-link";
        else if constexpr (std::is_same_v<E, te::Pairing>) return "pairing";
        else if constexpr (std::is_same_v<E, te::HttpStatus>) return "rejected";
        else if constexpr (std::is_same_v<E, te::RelayTermination>) return termination_reason(e.kind);
        else if constexpr (std::is_same_v<E, te::RelayControl>)
          return e.operation == vorn_transport::RelayControlOperation::EnrollDevice ? "relay-control-enroll-device"
                                                                                   : "relay-control-token-refresh";
        else if constexpr (std::is_same_v<E, te::NoEndpoint>) return "no-endpoint";
        else if constexpr (std::is_same_v<E, te::NotPaired>) return "not-paired";
        else return "local-offset";
      },
      error);
}

std::string failure_detail(const vorn_transport::TransportError& error) {
  if (const auto* termination = std::get_if<te::RelayTermination>(&error)) {
    if (termination->kind == vorn_transport::RelayTerminationKind::HomeOffline) return "relay reports home offline";
    if (termination->kind == vorn_transport::RelayTerminationKind::Unauthorized) return "relay rejected link credentials";
  }
  if (std::holds_alternative<te::RelayControl>(error)) return "relay rejected link credentials";
  if (std::holds_alternative<te::NoEndpoint>(error)) return "no journal endpoint is available";
  if (std::holds_alternative<te::NotPaired>(error)) return "link credentials are missing";
  return "link carrier failed";
}

TarnwickCarrierOpener::TarnwickCarrierOpener(std::string label,
                                             std::shared_ptr<vorn_transport::client::TransportClient> client,
                                             std::shared_ptr<status_tracker::StatusTracker> tracker, DialLimits limits)
    : label_(std::move(label)), client_(std::move(client)), tracker_(std::move(tracker)), limits_(limits) {}

std::expected<vorn_core::bridge::Headers, vorn_transport::TransportError> TarnwickCarrierOpener::proxy_headers(
    const vorn_core::bridge::Headers& headers) {
  vorn_core::bridge::Headers out = headers;
  out.emplace_back("X-Tarnwick-Observer", label_);
  out.emplace_back("X-Tarnwick-Protocol-Version", "2");
  return out;
}

// Placeholder until the dial schedule lands: every dial fails as having no endpoint.
boost::asio::awaitable<std::expected<vorn_transport::journal_bridge::DialedCarrier, vorn_transport::TransportError>>
TarnwickCarrierOpener::dial_carrier() {
  vorn_transport::TransportError error = te::NoEndpoint{};
  tracker_->record_failure(failure_reason(error), failure_detail(error));
  co_return std::unexpected(std::move(error));
}

}  // namespace tarnwick_core_tarn_link::carrier_dial
