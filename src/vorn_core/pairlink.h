// Pair links: the short text a home hands out to start pairing, read into what the observer needs
// for direct pairing on the local network (`Lan`) or pairing through a relay window (`Relay`).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn_core/crockford.h"

namespace vorn_core::pairlink {

struct Endpoint {
  std::string host;  // IPv4 dotted decimal, octets without leading zeros
  std::uint16_t port;
  bool operator==(const Endpoint&) const = default;
};

struct Lan {
  std::vector<Endpoint> endpoints;  // 1 to 4, in link order, no two equal
  std::string pin_prefix_hex;       // 32 lowercase hex digits: the first 16 bytes of the CA certificate's SHA-256
  std::array<std::uint8_t, 16> secret;
  bool operator==(const Lan&) const = default;
};

struct Relay {
  std::array<std::uint8_t, 8> window_seed;
  std::array<std::uint8_t, 16> spki_pin;  // the first 16 bytes of the SHA-256 of the CA's SubjectPublicKeyInfo
  std::string relay_origin;
  bool operator==(const Relay&) const = default;
};

using PairLink = std::variant<Lan, Relay>;

// The error kinds carry what the link-join command needs to word its own message.
struct UnsupportedForm {
  bool operator==(const UnsupportedForm&) const = default;
};
struct Encoding {
  crockford::DecodeError error;
  bool operator==(const Encoding&) const = default;
};
struct UnknownKind {
  std::uint8_t kind;
  bool operator==(const UnknownKind&) const = default;
};
struct UnsupportedVersion {
  std::uint8_t version;
  bool operator==(const UnsupportedVersion&) const = default;
};
struct UnsupportedRelayVersion {
  std::uint8_t version;
  bool operator==(const UnsupportedRelayVersion&) const = default;
};
struct InvalidOrigin {
  bool operator==(const InvalidOrigin&) const = default;
};
struct TooShort {
  std::size_t needed;
  std::size_t present;
  bool operator==(const TooShort&) const = default;
};
struct LengthMismatch {
  std::size_t expected;
  std::size_t present;
  bool operator==(const LengthMismatch&) const = default;
};
struct NonPrivateAddress {
  std::string address;  // dotted decimal
  bool operator==(const NonPrivateAddress&) const = default;
};
struct BadEndpointCount {
  std::uint8_t count;
  bool operator==(const BadEndpointCount&) const = default;
};
using PairLinkError = std::variant<UnsupportedForm, Encoding, UnknownKind, UnsupportedVersion,
                                   UnsupportedRelayVersion, InvalidOrigin, TooShort, LengthMismatch,
                                   NonPrivateAddress, BadEndpointCount>;

// Accepts a bare code or any text with the code after its first '#'; a bare text holding '/'
// (such as a URL without a fragment) is refused before decoding.
[[nodiscard]] std::expected<PairLink, PairLinkError> parse(std::string_view text);

[[nodiscard]] std::expected<PairLink, PairLinkError> parse_blob(std::span<const std::uint8_t> blob);

// True for 10/8, 172.16/12, 192.168/16, 169.254/16, 100.64/10 and 127/8.
bool is_private_ipv4(const std::array<std::uint8_t, 4>& address);

}  // namespace vorn_core::pairlink
