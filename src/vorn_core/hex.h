// Lowercase hex text of bytes, as digests, pins and journal identifiers are written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn_core {

// Two lowercase digits per byte, in byte order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// The bytes of an even-length hex text (either case); nothing for any other text.
std::optional<std::string> hex_bytes(std::string_view text);

}  // namespace vorn_core
