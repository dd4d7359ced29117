/*
 * Checks how decode turns Crockford base32 text into bytes or a typed error. A symbol carries five
 * bits, and bits left over after the last whole byte must be zero. The table fixes single inputs,
 * while the round trip runs decode against the test encoder.
 */
#include "vorn_core/crockford.h"

#include <gtest/gtest.h>

#include "test_keys.h"

namespace {

using namespace vorn_core::crockford;
using vorn_core_test::Bytes;

struct DecodeCase {
  std::string text;
  std::expected<Bytes, DecodeError> expected;
};

TEST(CrockfordDecode, Table) {
  const DecodeCase cases[] = {
      {"", Bytes{}},
      {"0", Bytes{}},
      {"1", std::unexpected(NonZeroTrailingBits{})},
      {"Z", std::unexpected(NonZeroTrailingBits{})},
      {"ZW", Bytes{0xFF}},  // 11111 11100: two pending zero bits dropped
      {"ZZ", std::unexpected(NonZeroTrailingBits{})},
      {"ABCD-EFGH", Bytes{0x52, 0xD8, 0xD7, 0x3E, 0x11}},
      {"abcdefgh", Bytes{0x52, 0xD8, 0xD7, 0x3E, 0x11}},
      {"-a-b-c-d-e-f-g-h-", Bytes{0x52, 0xD8, 0xD7, 0x3E, 0x11}},
      {"O0", Bytes{0x00}},
      {"00", Bytes{0x00}},
      {"I0", Bytes{0x08}},
      {"L0", Bytes{0x08}},
      {"i0", Bytes{0x08}},
      {"10", Bytes{0x08}},
      {"U0", std::unexpected(InvalidCharacter{U'U'})},
      {"u0", std::unexpected(InvalidCharacter{U'U'})},
      {"0 0", std::unexpected(InvalidCharacter{U' '})},
      {"0#", std::unexpected(InvalidCharacter{U'#'})},
      {"\xC3\xA9", std::unexpected(InvalidCharacter{U'\u00E9'})},
      {"\xFF", std::unexpected(InvalidCharacter{U'\uFFFD'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode(c.text), c.expected);
  }
}

TEST(CrockfordDecode, CaseAndSeparatorsNeverChangeTheOutcome) {
  // Six symbols leave six pending bits, so this pair fails alike rather than succeeding alike.
  EXPECT_EQ(decode("ABC-DEF"), decode("abcdef"));
  // Three bytes use 24 of the 30 bits; the end of E and all of F leave 001111, which is not zero.
  EXPECT_EQ(decode("ABC-DEF"), std::unexpected(DecodeError{NonZeroTrailingBits{}}));
}

TEST(CrockfordDecode, RoundTripsEveryLength) {
  Bytes bytes;
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(decode(vorn_core_test::crockford_encode(bytes)), bytes);
    // Appending after the check covers the empty input first, then lengths up to 39.
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

}  // namespace
