// The observer's link client, its I/O-free protocol part (not the home's relay service).
// WebSocket URLs of the relay's dial and pair-dial endpoints, built from a relay origin.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorn_core::relay {

// The only failure: the origin begins with neither "https://" nor "http://" (exact case).
enum class DialUrlError { UnsupportedScheme };

std::string_view describe(DialUrlError e);

// The dial endpoint for the home known to the relay as `instance_id`.
[[nodiscard]] std::expected<std::string, DialUrlError> dial_url(std::string_view relay_origin, std::string_view instance_id);

// The endpoint through which an observer joins a home's relay pair window.
[[nodiscard]] std::expected<std::string, DialUrlError> pair_dial_url(std::string_view relay_origin);

}  // namespace vorn_core::relay
