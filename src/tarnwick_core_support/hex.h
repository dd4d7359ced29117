// Hex text of bytes, as digests, pins, identifiers, tokens and event fields are written: two
// lower-case digits per byte, in byte order. Every component writes hex through this one pair.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick_core_support::hex {

// Two lower-case digits per byte, in byte order.
std::string encode_lower(std::span<const std::uint8_t> bytes);
// The same for bytes held as characters (any values, NULs included).
std::string encode_lower(std::string_view bytes);

// The bytes of an even-length hex text (either case); nothing for any other text.
std::optional<std::string> decode(std::string_view text);

}  // namespace tarnwick_core_support::hex
