// The relay both sides of the link name when nothing else does: the home's relay service when
// neither TARN_LINK_RELAY_URL nor the journal's settings name one, and the observer's link client
// when a relay pair link or `--relay-url` carries none. One constant, so both sides meet at one relay.
#pragma once

#include <string_view>

namespace tarnwick_core_support {

inline constexpr std::string_view kDefaultRelayOrigin = "https://relay.tarnwick.app";

}  // namespace tarnwick_core_support
