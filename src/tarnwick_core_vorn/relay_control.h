// The home's relay service (`vorn service`), not the observer's link.
// Relay URLs and the listen session's control messages. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick_core_vorn::relay_control {

inline constexpr std::string_view kListenPath = "/session/listen";

// "http://" becomes "ws://", "https://" becomes "wss://" (exact, case-sensitive prefixes);
// anything else is returned unchanged.
std::string websocket_endpoint(std::string_view base);

// endpoint (every trailing '/' removed) + path + "?instance=" + encoded instance + "&token=" +
// encoded token; the values are form-encoded (unreserved bytes stay, a space becomes '+', every
// other byte %XX).
std::string relay_tunnel_url(std::string_view base, std::string_view path, std::string_view instance,
                             std::string_view token);

// The decimal text of an integral JSON number; none for a fraction, exponent or non-number.
std::optional<std::string> integer_tunnel_id(const nlohmann::ordered_json& number);

// The tunnel id announced by one listen-session payload ({"type":"incoming","tunnel_id":...}),
// or none when the payload is to be ignored.
std::optional<std::string> announced_tunnel_id(std::string_view payload);

}  // namespace tarnwick_core_vorn::relay_control
