/*
 * Turns Crockford base32 text into bytes. decode walks the text once, upper-cases each character,
 * looks it up with symbol_value and shifts its five bits into an accumulator that releases a byte
 * whenever eight are present. scalar_at runs only on failure, to name the offending character in
 * the error.
 */
#include "vorn_core/crockford.h"

#include <optional>

#include "tarnwick_core_support/ascii.h"

namespace vorn_core::crockford {
namespace {

// The symbol value of an upper-case letter or digit; nothing for U and anything else.
std::optional<std::uint8_t> symbol_value(char c) {
  if (tarnwick_core_support::ascii::is_digit(c)) return static_cast<std::uint8_t>(c - '0');
  switch (c) {
    case 'O': return 0;
    case 'I': case 'L': return 1;
    case 'A': return 10; case 'B': return 11; case 'C': return 12; case 'D': return 13;
    case 'E': return 14; case 'F': return 15; case 'G': return 16; case 'H': return 17;
    case 'J': return 18; case 'K': return 19; case 'M': return 20; case 'N': return 21;
    case 'P': return 22; case 'Q': return 23; case 'R': return 24; case 'S': return 25;
    case 'T': return 26; case 'V': return 27; case 'W': return 28; case 'X': return 29;
    case 'Y': return 30; case 'Z': return 31;
    default: return std::nullopt;
  }
}

// The scalar value starting at text[pos] for error reports; U+FFFD where the bytes are not UTF-8.
char32_t scalar_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return lead;
  // Lead bytes C0 and C1 could only start overlong two-byte forms; leaving them out here means the
  // overlong test below needs just the longer lengths.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; value = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; value = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; value = lead & 0x07; }
  else return U'\uFFFD';
  if (text.size() - pos < length) return U'\uFFFD';
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return U'\uFFFD';
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
  return value;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, DecodeError> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  // An upper bound, since hyphens and leftover bits produce no output.
  out.reserve(text.size() * 5 / 8);
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '-') continue;
    c = tarnwick_core_support::ascii::to_upper(c);
    // Any byte of a multi-byte character is outside the alphabet, so the first one decides.
    const auto value = symbol_value(c);
    if (!value) {
      const bool ascii = static_cast<unsigned char>(c) < 0x80;
      // An ASCII character is reported in upper case, so "u" appears as "U".
      return std::unexpected(InvalidCharacter{ascii ? static_cast<char32_t>(c) : scalar_at(text, pos)});
    }
    // At most seven bits wait here, so `bits` never holds more than twelve. For "ZW", 31 and 28
    // make 1111111100: the top eight give 0xFF and two zero bits remain.
    bits = (bits << 5) | *value;
    pending += 5;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> pending));
      bits &= (1u << pending) - 1;
    }
  }
  // Leftover bits must be zero padding. "ZZ" leaves 11 after its byte and is refused, so altered
  // final symbols do not pass unnoticed.
  if (pending > 0 && bits != 0) return std::unexpected(NonZeroTrailingBits{});
  return out;
}

}  // namespace vorn_core::crockford
