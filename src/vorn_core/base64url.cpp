/*
 * Decodes by shifting six bits per symbol into an accumulator and taking out a byte whenever eight
 * are pending.
 */
#include "vorn_core/base64url.h"

#include "tarnwick_core_support/ascii.h"

namespace vorn_core::base64url {
namespace {

int symbol_value(char c) {
  if (tarnwick_core_support::ascii::is_upper(c)) return c - 'A';
  if (tarnwick_core_support::ascii::is_lower(c)) return c - 'a' + 26;
  if (tarnwick_core_support::ascii::is_digit(c)) return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_strict(std::string_view text) {
  // A lone last symbol carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int pending = 0;
  for (const char c : text) {
    const int value = symbol_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> pending));
      // Keeps only the bits not yet output, which the final check needs. "QQ" gives 0x41 and
      // leaves 0000, so it is accepted; "QR" leaves 0001 and is refused.
      bits &= (1u << pending) - 1;
    }
  }
  if (bits != 0) return std::nullopt;  // the last symbol's unused low bits must be zero
  return out;
}

}  // namespace vorn_core::base64url
