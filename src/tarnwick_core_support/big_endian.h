// Unsigned integers laid out most significant byte first, as the link's frames, WebSocket frame
// heads, pair links and DER lengths carry them. One loop each way for every width from 1 to 8
// bytes and every one-byte element type (`char`, `unsigned char`, `std::uint8_t`, `std::byte`),
// so no parser writes its own shifts.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace tarnwick_core_support::big_endian {

template <class Byte>
concept OneByte = sizeof(Byte) == 1 && (std::integral<Byte> || std::same_as<Byte, std::byte>);

// The value of the `width` bytes at `at` (1 ≤ `width` ≤ 8; the caller has checked they exist).
template <OneByte Byte>
constexpr std::uint64_t read(const Byte* at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(at[i]);
  return value;
}

template <OneByte Byte>
constexpr std::uint16_t read_u16(const Byte* at) {
  return static_cast<std::uint16_t>(read(at, 2));
}

template <OneByte Byte>
constexpr std::uint32_t read_u32(const Byte* at) {
  return static_cast<std::uint32_t>(read(at, 4));
}

// The low `width` bytes of `value` into `at`, most significant first (1 ≤ `width` ≤ 8); higher
// bytes of `value` are dropped.
template <OneByte Byte>
constexpr void write(Byte* at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    at[i] = static_cast<Byte>(static_cast<std::uint8_t>(value >> (8 * (width - 1 - i))));
  }
}

// The same bytes appended to a container of one-byte elements (`std::string`, a byte vector).
template <class Container>
  requires OneByte<typename Container::value_type>
constexpr void append(Container& out, std::uint64_t value, std::size_t width) {
  using Byte = typename Container::value_type;
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<Byte>(static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)))));
  }
}

}  // namespace tarnwick_core_support::big_endian
