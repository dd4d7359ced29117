// Crockford base32 decoding, as pair links are written: case-insensitive, '-' ignored anywhere,
// I and L read as 1, O as 0, U refused.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn_core::crockford {

struct InvalidCharacter {
  char32_t character;  // the offending Unicode scalar value (U+FFFD for a byte that is not UTF-8)
  bool operator==(const InvalidCharacter&) const = default;
};
struct NonZeroTrailingBits {
  bool operator==(const NonZeroTrailingBits&) const = default;
};
using DecodeError = std::variant<InvalidCharacter, NonZeroTrailingBits>;

[[nodiscard]] std::expected<std::vector<std::uint8_t>, DecodeError> decode(std::string_view text);

}  // namespace vorn_core::crockford
