// The observer's link client, its I/O-free protocol part (not the home's relay service).
// Identity values of relay pairing: a home's journal identifier, derived from its CA's public
// key, and the pair-window key derived from a relay pair link's window seed. Both are HKDF-SHA256
// with labels the home and the relay share (see settings.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn_core::relay_window {

using Key16 = std::array<std::uint8_t, 16>;

// HKDF-SHA256 (RFC 5869) cut to 16 bytes. An empty salt is the RFC's default (HashLen zero bytes).
Key16 hkdf_sha256_16(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                     std::span<const std::uint8_t> info);

// The journal identifier of the home whose CA has this SubjectPublicKeyInfo: 36 characters laid
// out as a version-8 UUID. Nothing unless the key is EC P-256.
std::optional<std::string> jid_from_spki(std::span<const std::uint8_t> spki_der);

// The 16-byte pair-window key of an 8-byte window seed.
Key16 derive_rk(const std::array<std::uint8_t, 8>& window_seed);

}  // namespace vorn_core::relay_window
