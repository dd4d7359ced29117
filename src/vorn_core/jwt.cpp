/*
 * Cuts the payload segment out of a token, decodes it and reads two times from the JSON inside.
 * Each step runs only if the one before succeeded, and the other two segments are not examined.
 */
#include "vorn_core/jwt.h"

#include <algorithm>
#include <limits>
#include <string>

#include "vorn_core/base64url.h"
#include "vorn_core/strict_json.h"

namespace vorn_core::jwt {
namespace {

std::optional<std::int64_t> read_i64(const nlohmann::ordered_json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // is_number_integer also holds for unsigned values, so they are excluded here and checked below,
  // where the cast needs a value no greater than the signed maximum.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;  // fractions, exponents, numbers beyond 64 bits and every other type
}

}  // namespace

std::optional<RawClaims> decode_unverified_claims(std::string_view token) {
  if (std::ranges::count(token, '.') != 2) return std::nullopt;
  const std::size_t first = token.find('.');
  const std::size_t second = token.find('.', first + 1);
  // In "a.b.c" the dots are at 1 and 3, so this takes one character from offset 2, the "b".
  const auto payload = base64url::decode_strict(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  const auto document =
      strict_json::read(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
  if (!document || !document->is_object()) return std::nullopt;
  const auto iat = read_i64(*document, "iat");
  const auto exp = read_i64(*document, "exp");
  if (!iat || !exp) return std::nullopt;
  return RawClaims{*iat, *exp};
}

}  // namespace vorn_core::jwt
