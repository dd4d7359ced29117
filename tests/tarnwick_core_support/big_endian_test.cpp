/*
 * Checks conversion between integers and big-endian bytes at widths from 1 to 8. One table of
 * values and bytes drives read, write and append in both directions and over several byte types,
 * and a second test covers narrowing and use at compile time.
 */
#include "tarnwick_core_support/big_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick_core_support::big_endian {
namespace {

struct WidthCase {
  std::size_t width;
  std::uint64_t value;
  std::string bytes;
};

// Bytes above 0x7F are included because a signed char would spread its sign into the higher bytes
// if it were not first made unsigned.
const WidthCase kWidths[] = {
    {1, 0x7F, "\x7F"},
    {2, 0x0102, "\x01\x02"},
    {2, 0xFFFF, "\xFF\xFF"},
    {3, 0xFFFFFF, "\xFF\xFF\xFF"},
    {3, 0x0A0B0C, "\x0A\x0B\x0C"},
    {4, 0x80000001, std::string("\x80\x00\x00\x01", 4)},
    {8, 0x0102030405060708, "\x01\x02\x03\x04\x05\x06\x07\x08"},
    {8, 0xFFFFFFFFFFFFFFFF, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
};

TEST(BigEndian, ReadsAndWritesEveryWidthMostSignificantFirst) {
  for (const WidthCase& c : kWidths) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(read(c.bytes.data(), c.width), c.value);  // char, negative above 0x7F
    const auto* unsigned_bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(read(unsigned_bytes, c.width), c.value);
    const auto* bytes = reinterpret_cast<const std::byte*>(c.bytes.data());
    EXPECT_EQ(read(bytes, c.width), c.value);

    std::string written(c.width, '\0');
    write(written.data(), c.value, c.width);
    EXPECT_EQ(written, c.bytes);
    // Text already in the string must survive, with the new bytes placed after it.
    std::string appended = "head";
    append(appended, c.value, c.width);
    EXPECT_EQ(appended, "head" + c.bytes);
    std::vector<std::byte> vector;
    append(vector, c.value, c.width);
    EXPECT_EQ(vector, std::vector<std::byte>(bytes, bytes + c.width));
  }
}

TEST(BigEndian, WritingKeepsOnlyTheLowBytes) {
  std::array<std::uint8_t, 2> out{};
  // Of 0x123456 the low two bytes 34 56 are written and 0x12 is dropped without an error.
  write(out.data(), 0x123456, 2);
  EXPECT_EQ(out, (std::array<std::uint8_t, 2>{0x34, 0x56}));
  // 3 * 256 + 232 = 1000, worked out by the compiler, so the readers must stay constexpr.
  static_assert(read_u16(std::array<std::uint8_t, 2>{0x03, 0xE8}.data()) == 1000);
  static_assert(read_u32(std::array<std::uint8_t, 4>{0, 0, 1, 0}.data()) == 256);
}

}  // namespace
}  // namespace tarnwick_core_support::big_endian
