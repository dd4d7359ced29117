// The home's relay service (`vorn service`), not the observer's link.
// Which relay the service talks to: TARN_LINK_RELAY_URL, then the journal's link.relay_url,
// then the built-in origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_core_vorn::relay_base_url {

// `env_value` is TARN_LINK_RELAY_URL as set (none when unset). Surrounding Unicode white space
// and trailing '/' characters are removed; an environment value that leaves nothing is ignored,
// a configured one that is only '/' characters gives the empty base.
std::string settle_relay_base_url(std::optional<std::string_view> env_value, std::string_view journal);

}  // namespace tarnwick_core_vorn::relay_base_url
