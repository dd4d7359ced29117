/*
 * Derives 16-byte values with OpenSSL's HKDF and lays one of them out as UUID text. Both public
 * derivations go through hkdf_sha256_16 and differ in the key material, salt and label they pass.
 * A failing OpenSSL call ends in hkdf_broken, which does not return, so callers have no derivation
 * error to handle; the empty result of jid_from_spki means only that the key was refused.
 */
#include "vorn_core/relay_window.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_core/settings.h"

namespace vorn_core::relay_window {
namespace {

[[noreturn]] void hkdf_broken() { tarnwick_core_support::fatal("HKDF-SHA256 supports 16-byte output"); }

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// OpenSSL's parameter API takes non-const pointers; it does not write through them.
OSSL_PARAM octets(const char* name, std::span<const std::uint8_t> bytes) {
  return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

Key16 hkdf_sha256_16(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                     std::span<const std::uint8_t> info) {
  const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf) hkdf_broken();
  const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
  if (!ctx) hkdf_broken();
  // A writable array because OpenSSL's constructor takes a char pointer; the length 0 passed below
  // makes it measure the string itself. The parameters hold pointers, so this array and the input
  // spans must live until the derive call.
  char digest[] = "SHA256";
  std::vector<OSSL_PARAM> params;
  params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0));
  params.push_back(octets(OSSL_KDF_PARAM_KEY, ikm));
  // A zero-length HMAC key is padded with zeros, so leaving the salt out is the RFC's default.
  if (!salt.empty()) params.push_back(octets(OSSL_KDF_PARAM_SALT, salt));
  if (!info.empty()) params.push_back(octets(OSSL_KDF_PARAM_INFO, info));
  // The derive call gets no element count and reads parameters up to this end marker, so it must
  // be pushed last.
  params.push_back(OSSL_PARAM_construct_end());
  Key16 out{};
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params.data()) != 1) hkdf_broken();
  return out;
}

std::optional<std::string> jid_from_spki(std::span<const std::uint8_t> spki_der) {
  if (!ca::is_ec_p256_spki(spki_der)) return std::nullopt;
  Key16 id = hkdf_sha256_16(as_bytes(settings::kJournalIdSalt), spki_der, as_bytes(settings::kJournalIdInfo));
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x80);  // version 8
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);  // RFC 9562 variant
  const std::string hex = tarnwick_core_support::hex::encode_lower(id);
  // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12; the four hyphens bring the text to 36
  // characters.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

Key16 derive_rk(const std::array<std::uint8_t, 8>& window_seed) {
  // The seed is the key material and no salt is given, so the same seed and label yield the same
  // key on each side.
  return hkdf_sha256_16({}, window_seed, as_bytes(settings::kPairWindowInfo));
}

}  // namespace vorn_core::relay_window
