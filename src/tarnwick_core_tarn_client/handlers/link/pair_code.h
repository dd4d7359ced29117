// Where `tarn link join` pairs: the pair link the home printed, and a `--home` receiver that
// replaces a LAN link's endpoints.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tarnwick_core_tarn_client/link_records.h"
#include "vorn_core/pairlink.h"

namespace tarnwick_core_tarn_client::handlers::link {

// The pair-link origin followed by "/p#".
std::string pair_link_prefix();

// A LAN link (its endpoints possibly replaced by `--home`'s one) or a relay link.
using PairTarget = std::variant<vorn_core::pairlink::Lan, vorn_core::pairlink::Relay>;

// `code` already trimmed; the error is the text shown.
[[nodiscard]] std::expected<PairTarget, std::string> parse_pair_code(std::string_view code, const std::string* home);

// "scheme://[user@]host:port[/…]" with an explicit port; IPv6 inside brackets.
[[nodiscard]] std::expected<LinkServeEndpoint, std::string> parse_home_override(std::string_view home);

// An optional "+" and decimal digits, at most 65535.
std::optional<std::uint16_t> parse_port_text(std::string_view text);

}  // namespace tarnwick_core_tarn_client::handlers::link
