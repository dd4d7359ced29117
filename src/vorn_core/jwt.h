// The two claims of a relay bearer token the link client reads, without verifying the token:
// only the relay can verify it, and the client needs just the times to plan refreshes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn_core::jwt {

struct RawClaims {
  std::int64_t iat;  // seconds since the Unix epoch, as written
  std::int64_t exp;
  bool operator==(const RawClaims&) const = default;
};

// Nothing unless the token has exactly three '.'-separated segments and its payload is strict
// base64url of one strict JSON object holding integer "iat" and "exp" within signed 64 bits.
std::optional<RawClaims> decode_unverified_claims(std::string_view token);

}  // namespace vorn_core::jwt
