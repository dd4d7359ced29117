// Two certificate checks of relay pairing, which runs its TLS trusting any chain and binds the
// peer to the home's CA afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "vorn_transport/transport_error.h"

namespace vorn_transport::spki_pin {

// The CA certificate's signature verifies over its to-be-signed bytes with its own key under one
// of the accepted algorithms (ECDSA P-256/P-384 with SHA-256/SHA-384, Ed25519, RSA PKCS#1 v1.5
// with SHA-256/384/512 and RSA-PSS with SHA-256/384/512 for 2048-8192-bit keys), whatever
// algorithm, names, dates and extensions the certificate states. Pairing "relay ca not self
// signed" otherwise.
[[nodiscard]] std::expected<void, TransportError> verify_ca_self_signed(std::span<const std::uint8_t> ca_der);

// The peer's end-entity certificate is validly issued by the pinned CA, the only anchor and no
// intermediates, at the current time: the leaf's dates checked (the anchor's dates and CA flag
// are not), server authentication among its extended key usages when it lists any, its signature
// one of the accepted algorithms above, no revocation check, no names. Pairing "relay peer leaf
// not signed by pinned ca" otherwise.
[[nodiscard]] std::expected<void, TransportError> verify_live_peer_binding(std::span<const std::uint8_t> leaf_der,
                                                                           std::span<const std::uint8_t> ca_der);

}  // namespace vorn_transport::spki_pin
