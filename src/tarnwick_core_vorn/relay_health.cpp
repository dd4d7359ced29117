/*
 * Keeps the relay client's health record and renders it as JSON. A listen attempt touches the
 * generation and state, while a tunnel result touches the success and error fields, so neither
 * disturbs the other. Nothing here locks, so callers that share a record must serialise their
 * access.
 */
#include "tarnwick_core_vorn/relay_health.h"

#include <limits>

namespace tarnwick_core_vorn::relay_health {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  // A view is copied into a string so that the JSON owns its text.
  if constexpr (std::is_same_v<T, std::string_view>) {
    return std::string(*value);
  } else {
    return *value;
  }
}

}  // namespace

std::string_view state_name(RelayState state) {
  switch (state) {
    case RelayState::Connecting: return "connecting";
    case RelayState::Connected: return "connected";
    case RelayState::Reconnecting: return "reconnecting";
  }
  return "connecting";
}

nlohmann::ordered_json RelayHealth::payload() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["state"] = std::string(state_name(state));
  out["listen_generation"] = listen_generation;
  out["last_successful_relay_tunnel_at"] = or_null(last_successful_relay_tunnel_at);
  out["last_relay_tunnel_error"] = or_null(last_relay_tunnel_error);
  out["last_relay_tunnel_error_at"] = or_null(last_relay_tunnel_error_at);
  out["relay_tunnel_error_status"] = or_null(relay_tunnel_error_status);
  out["relay_admission_saturated_count"] = relay_admission_saturated_count;
  return out;
}

void RelayHealth::begin_listen_attempt() {
  // Stops at the maximum instead of wrapping to 0, so the generation never goes backwards.
  if (listen_generation != std::numeric_limits<std::uint64_t>::max()) ++listen_generation;
  state = RelayState::Connecting;
}

void RelayHealth::record_success(std::uint64_t now_ms) {
  last_successful_relay_tunnel_at = now_ms;
  last_relay_tunnel_error.reset();
  last_relay_tunnel_error_at.reset();
  relay_tunnel_error_status.reset();
}

void RelayHealth::record_failure(std::string_view code, std::uint16_t status, std::uint64_t now_ms) {
  // Only the view is stored, so the text behind `code` must outlive the record. The last success
  // time stays.
  last_relay_tunnel_error = code;
  last_relay_tunnel_error_at = now_ms;
  // Only a rejection carries a status; clearing it otherwise keeps an earlier 403 from appearing
  // beside a later "unreachable" code.
  if (code == kRelayTunnelRejected) {
    relay_tunnel_error_status = status;
  } else {
    relay_tunnel_error_status.reset();
  }
}

}  // namespace tarnwick_core_vorn::relay_health
