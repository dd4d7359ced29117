// Pair links as a home prints them, built for tests: the kind-4 (one LAN endpoint), kind-5
// (several LAN endpoints) and kind-6 (relay window) blobs in Crockford base32.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_test::pair_links {

using Bytes = std::vector<std::uint8_t>;
using Address = std::array<std::uint8_t, 4>;

// Crockford base32, upper case, trailing bits zero.
inline std::string crockford_encode(const Bytes& bytes) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      out.push_back(kAlphabet[(bits >> pending) & 31]);
    }
    bits &= (1u << pending) - 1;
  }
  if (pending > 0) out.push_back(kAlphabet[(bits << (5 - pending)) & 31]);
  return out;
}

inline void append(Bytes& out, const std::uint8_t* bytes, std::size_t size) {
  out.reserve(out.size() + size);
  for (std::size_t i = 0; i < size; ++i) out.push_back(bytes[i]);
}

// One endpoint (kind 4) or several sharing one port (kind 5).
inline Bytes lan_blob(const std::vector<Address>& addresses, std::uint16_t port, const std::array<std::uint8_t, 16>& pin,
                      const std::array<std::uint8_t, 16>& secret) {
  Bytes blob;
  if (addresses.size() == 1) {
    blob = {4, 1};
    append(blob, addresses[0].data(), 4);
    blob.push_back(static_cast<std::uint8_t>(port >> 8));
    blob.push_back(static_cast<std::uint8_t>(port));
  } else {
    blob = {5, 1, static_cast<std::uint8_t>(addresses.size()), static_cast<std::uint8_t>(port >> 8),
            static_cast<std::uint8_t>(port)};
    for (const auto& address : addresses) append(blob, address.data(), 4);
  }
  append(blob, pin.data(), pin.size());
  append(blob, secret.data(), secret.size());
  return blob;
}

inline Bytes relay_blob(const std::array<std::uint8_t, 8>& seed, const std::array<std::uint8_t, 16>& spki_pin,
                        std::string_view origin) {
  Bytes blob{6};
  append(blob, seed.data(), seed.size());
  blob.push_back(1);
  append(blob, spki_pin.data(), spki_pin.size());
  blob.push_back(static_cast<std::uint8_t>(origin.size()));
  append(blob, reinterpret_cast<const std::uint8_t*>(origin.data()), origin.size());
  return blob;
}

// `prefix` (the pair-link origin and "/p#") followed by the blob's code.
inline std::string pair_link(std::string_view prefix, const Bytes& blob) {
  return std::string(prefix) + crockford_encode(blob);
}

}  // namespace tarnwick_test::pair_links
