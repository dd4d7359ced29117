// Byte strings of the link's wire formats and the big-endian integers inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tarnwick_core_support/big_endian.h"

namespace vorn_core {

using Bytes = std::vector<std::byte>;

// The link's 32-bit fields; other widths go through tarnwick_core_support::big_endian directly.
inline void append_u32_be(Bytes& out, std::uint32_t v) { tarnwick_core_support::big_endian::append(out, v, 4); }

// `at` must hold at least 4 bytes.
inline std::uint32_t read_u32_be(const std::byte* at) { return tarnwick_core_support::big_endian::read_u32(at); }

inline void append_text(Bytes& out, std::string_view text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  out.insert(out.end(), p, p + text.size());
}

inline Bytes bytes_of(std::string_view text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(p, p + text.size());
}

// The bytes seen as text, for parsers that work on characters; no decoding happens.
inline std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vorn_core
