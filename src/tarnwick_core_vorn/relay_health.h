// The home's relay service (`vorn service`), not the observer's link.
// The relay client's health record and its report, published whole so a watcher of the bus
// never has to replay earlier events.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_vorn::relay_health {

enum class RelayState : std::uint8_t { Connecting = 0, Connected = 1, Reconnecting = 2 };

std::string_view state_name(RelayState state);

// Tunnel failure codes; the record keeps a view of one of these constants.
inline constexpr std::string_view kServiceTokenRejected = "service_token_rejected";
inline constexpr std::string_view kHomeMissingMobile = "home_missing_mobile";
inline constexpr std::string_view kRelayTunnelRejected = "relay_tunnel_rejected";
inline constexpr std::string_view kRelayTunnelUnreachable = "relay_tunnel_unreachable";
inline constexpr std::string_view kLocalListenerUnreachable = "local_private_listener_unreachable";

struct RelayHealth {
  RelayState state = RelayState::Connecting;
  std::uint64_t listen_generation = 0;
  std::optional<std::uint64_t> last_successful_relay_tunnel_at;
  std::optional<std::string_view> last_relay_tunnel_error;
  std::optional<std::uint64_t> last_relay_tunnel_error_at;
  std::optional<std::uint16_t> relay_tunnel_error_status;
  std::uint64_t relay_admission_saturated_count = 0;

  // The seven members, always all present, in this order.
  nlohmann::ordered_json payload() const;

  void begin_listen_attempt();
  void record_success(std::uint64_t now_ms);
  void record_failure(std::string_view code, std::uint16_t status, std::uint64_t now_ms);
};

}  // namespace tarnwick_core_vorn::relay_health
