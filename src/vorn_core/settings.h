// Constants of the link that its peers must agree on, kept in one place.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn_core::settings {

}  // namespace vorn_core::settings

// ---- Pair links, relay URLs and journal identifiers ----------------------------------------
namespace vorn_core::settings {

// The relay origin used when a relay pair link carries none, and the default of the link client.
// This is a placeholder https origin until the relay service's address is fixed.
inline constexpr std::string_view kDefaultRelayOrigin = "https://relay.tarnwick.invalid";

// HKDF labels shared with the home and the relay: journal identifiers and pair-window keys are
// compared across all three, so these must be byte-identical to theirs. The values below are
// placeholders of the required lengths (19, 22 and 18 ASCII characters) until the shared values
// are supplied; their lengths are checked at compile time.
inline constexpr std::string_view kJournalIdSalt = "tarnwick-jid-salt-1";
inline constexpr std::string_view kJournalIdInfo = "tarnwick-jid-info-v1.0";
inline constexpr std::string_view kPairWindowInfo = "tarnwick-pw-key-v1";

static_assert(kJournalIdSalt.size() == 19);
static_assert(kJournalIdInfo.size() == 22);
static_assert(kPairWindowInfo.size() == 18);

}  // namespace vorn_core::settings
