// Lowercase hex text of bytes, as digests, pins and journal identifiers are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vorn_core {

// Two lowercase digits per byte, in byte order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace vorn_core
