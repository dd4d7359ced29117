// Relay bearer tokens for tests: JWT-shaped texts whose claims the link reads without checking
// the signature.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace tarnwick_test::tokens {

// base64url without padding.
inline std::string base64url_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<std::uint8_t>(c);
    pending += 8;
    while (pending >= 6) {
      pending -= 6;
      out.push_back(kAlphabet[(bits >> pending) & 63]);
    }
    bits &= (1u << pending) - 1;
  }
  if (pending > 0) out.push_back(kAlphabet[(bits << (6 - pending)) & 63]);
  return out;
}

// A token whose payload is the given JSON object text.
inline std::string token_with_payload(std::string_view payload) {
  return base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(payload) + ".c2ln";
}

inline std::string token_with_times(std::int64_t iat, std::int64_t exp) {
  return token_with_payload(fmt::format(R"({{"iat":{},"exp":{}}})", iat, exp));
}

}  // namespace tarnwick_test::tokens
