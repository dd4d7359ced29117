// A device's own key pair and the certificate signing request it sends its home when pairing.
// The key is made here and leaves only in the result; nothing is written anywhere.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_transport/transport_error.h"

namespace vorn_transport::credential {

struct GeneratedCsr {
  std::string private_key_pem;             // PKCS#8
  std::string csr_pem;                     // PKCS#10
  std::vector<std::uint8_t> public_key_der;  // the key's SubjectPublicKeyInfo
};

// The longest start of `label` of at most `max_bytes` bytes that splits no UTF-8 character.
std::string_view cut_at_char_boundary(std::string_view label, std::size_t max_bytes);

// An ECDSA P-256 key and a request signed with it (SHA-256) whose subject is only a UTF8String
// common name: the label cut to 64 bytes, possibly empty. Crypto "keygen: ...", "csr params:
// ...", "csr serialize: ..." or "csr pem: ..." with OpenSSL's words.
[[nodiscard]] std::expected<GeneratedCsr, TransportError> generate_csr(std::string_view device_label);

}  // namespace vorn_transport::credential
