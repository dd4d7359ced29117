// Byte-building helpers for the link protocol tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "vorn_core/frame.h"
#include "vorn_core/mux/mux_error.h"
#include "vorn_core/wire_bytes.h"

namespace vorn_core::testing {

// Bytes from text taken literally.
inline Bytes text(std::string_view s) { return bytes_of(s); }

// Bytes from hexadecimal pairs separated by spaces: "00 0a ff".
inline Bytes hex(std::string_view s) {
  Bytes out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::byte>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline Bytes filled(std::size_t n, char c = 'a') { return Bytes(n, static_cast<std::byte>(c)); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The wire bytes of a frame built from its fields.
inline Bytes wire(std::uint32_t stream_id, std::uint8_t flags, const Bytes& payload) {
  Bytes out;
  frame::append_header(out, stream_id, flags, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline std::string as_string(const Bytes& b) { return std::string(as_text(b)); }

}  // namespace vorn_core::testing

namespace vorn_core::mux {
inline void PrintTo(const MuxError& e, std::ostream* os) { *os << describe(e); }
}  // namespace vorn_core::mux
