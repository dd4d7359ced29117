/*
 * Checks hex text in both directions, fixed cases first and then a round trip over all 256 byte
 * values.
 */
#include "tarnwick_core_support/hex.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tarnwick_core_support::hex {
namespace {

TEST(Hex, EncodesTwoLowerCaseDigitsPerByte) {
  const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa0, 0xab, 0xff};
  EXPECT_EQ(encode_lower(bytes), "000fa0abff");
  // The length is given because the text starts with a NUL, where a view made from the bare
  // literal would end.
  EXPECT_EQ(encode_lower(std::string_view("\x00\x7f\x80\xfe", 4)), "007f80fe");
  EXPECT_EQ(encode_lower(std::string_view()), "");
}

TEST(Hex, DecodesEvenTextsOfEitherCaseOnly) {
  struct Case {
    std::string_view text;
    // No value means the text is refused; the empty text is not, and decodes to an empty string.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"00ff", std::string("\x00\xff", 2)},
      {"aBcD", std::string("\xab\xcd")},
      {"abc", std::nullopt},
      {"zz", std::nullopt},
      {"0x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(decode(c.text), c.bytes);
  }
}

TEST(Hex, DecodeUndoesEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(decode(encode_lower(all)), all);
}

}  // namespace
}  // namespace tarnwick_core_support::hex
