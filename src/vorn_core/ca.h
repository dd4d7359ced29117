// Certificate helpers the link's trust decisions rest on: SHA-256 digests, a bounded DER walk
// over certificates and public keys, and pin-prefix tests. Malformed input never fails loudly:
// every negative outcome is `false` or no result, and every read stays inside the input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn_core::ca {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> data);

// 64 lowercase hex digits.
std::string sha256_hex(std::span<const std::uint8_t> data);

// True when `spki_der` is a SubjectPublicKeyInfo whose algorithm is id-ecPublicKey on prime256v1.
// The key bit string after the algorithm is not examined.
bool is_ec_p256_spki(std::span<const std::uint8_t> spki_der);

// The certificate's whole subjectPublicKeyInfo element (tag and length included).
std::optional<std::vector<std::uint8_t>> extract_spki_der(std::span<const std::uint8_t> cert_der);

struct TbsAndSignature {
  std::vector<std::uint8_t> tbs;        // the whole to-be-signed element
  std::vector<std::uint8_t> signature;  // the signature bit string without its unused-bits byte
  bool operator==(const TbsAndSignature&) const = default;
};
std::optional<TbsAndSignature> extract_tbs_and_signature(std::span<const std::uint8_t> cert_der);

// A pin prefix holds 1 to 32 bytes; any other length never matches.
bool cert_matches_prefix(std::span<const std::uint8_t> cert_der, std::span<const std::uint8_t> prefix);
bool spki_matches_prefix(std::span<const std::uint8_t> cert_der, std::span<const std::uint8_t> prefix);

}  // namespace vorn_core::ca
