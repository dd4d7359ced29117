// Keys and certificates made on the fly with OpenSSL, and encoders for building test inputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_core_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh key's SubjectPublicKeyInfo DER: "P-256", "P-384" or "RSA".
Bytes spki_of_new_key(std::string_view kind);

// A self-signed certificate DER for a fresh key of that kind; `with_version` false gives the
// version 1 layout without the explicit version element.
Bytes self_signed_cert(std::string_view kind, bool with_version = true);

Bytes bytes_of(std::string_view text);
Bytes from_hex(std::string_view hex);

// Crockford base32 of `bytes`, upper case, trailing bits zero.
std::string crockford_encode(const Bytes& bytes);

// base64url without padding.
std::string base64url_encode(std::string_view bytes);

}  // namespace vorn_core_test
