/*
 * Converts bytes to hex text and back, one byte per pair of digits; the character overload
 * forwards to the span one.
 */
#include "tarnwick_core_support/hex.h"

#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_support::hex {

std::string encode_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // The byte is unsigned, so the shift yields 0 to 15: 0xAF appends 'a', then 'f'.
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string encode_lower(std::string_view bytes) {
  return encode_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decode(std::string_view text) {
  // An even length keeps text[i + 1] in range below; empty text passes and decodes to an empty
  // string.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = ascii::hex_digit_value(text[i]);
    const auto low = ascii::hex_digit_value(text[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<char>(*high * 16 + *low));
  }
  return bytes;
}

}  // namespace tarnwick_core_support::hex
