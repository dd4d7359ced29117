/*
 * Answers two questions about DER certificates with OpenSSL: whether a CA certificate is signed by
 * its own key, and whether a peer's leaf was issued directly by a given CA. The first tries raw
 * signature checks from a table of accepted algorithms. The second screens the leaf's stated
 * algorithm and key usage, then runs OpenSSL's path validation with the CA as sole anchor. Both
 * classify keys with family_of, and each folds its failures into one fixed Pairing text.
 */
#include "vorn_transport/spki_pin.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "vorn_core/ca.h"

namespace vorn_transport::spki_pin {

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr std::string_view kNotSelfSigned = "relay ca not self signed";
constexpr std::string_view kNotBound = "relay peer leaf not signed by pinned ca";

enum class KeyFamily { EcP256, EcP384, Ed25519, Rsa, Other };

KeyFamily family_of(EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_EC: {
      char group[64] = {};
      std::size_t n = 0;
      if (EVP_PKEY_get_group_name(key, group, sizeof group, &n) != 1) return KeyFamily::Other;
      const std::string_view name(group, n);
      // OpenSSL may report a curve by its short name or its NIST name, so both spellings are
      // compared. P-521 falls to Other.
      if (name == "prime256v1" || name == "P-256") return KeyFamily::EcP256;
      if (name == "secp384r1" || name == "P-384") return KeyFamily::EcP384;
      return KeyFamily::Other;
    }
    case EVP_PKEY_ED25519: return KeyFamily::Ed25519;
    case EVP_PKEY_RSA: {
      const int bits = EVP_PKEY_get_bits(key);
      // Both ends are included: 2048 and 8192 bits are Rsa, 1024 is Other, which no row of
      // kAlgorithms carries.
      return bits >= 2048 && bits <= 8192 ? KeyFamily::Rsa : KeyFamily::Other;
    }
    default: return KeyFamily::Other;
  }
}

enum class Padding { None, Pkcs1, Pss };

struct Algorithm {
  KeyFamily key;
  const EVP_MD* (*digest)();  // null for Ed25519
  Padding padding;
  int min_rsa_bits = 0;
};

// The accepted signature algorithms. The two RSA PKCS#1 spellings of the algorithm identifier
// (NULL or absent parameters) verify alike, so each digest appears once for them.
constexpr Algorithm kAlgorithms[] = {
    {KeyFamily::EcP256, EVP_sha256, Padding::None},  {KeyFamily::EcP256, EVP_sha384, Padding::None},
    {KeyFamily::EcP384, EVP_sha256, Padding::None},  {KeyFamily::EcP384, EVP_sha384, Padding::None},
    {KeyFamily::Ed25519, nullptr, Padding::None},    {KeyFamily::Rsa, EVP_sha256, Padding::Pkcs1, 2048},
    {KeyFamily::Rsa, EVP_sha384, Padding::Pkcs1, 2048}, {KeyFamily::Rsa, EVP_sha512, Padding::Pkcs1, 2048},
    {KeyFamily::Rsa, EVP_sha256, Padding::Pss, 2048}, {KeyFamily::Rsa, EVP_sha384, Padding::Pss, 2048},
    {KeyFamily::Rsa, EVP_sha512, Padding::Pss, 2048},
};

// Makes one attempt with one table row over the raw bytes. False covers a wrong signature as well
// as a failed setup, so the caller simply goes on to the next row. Ed25519 does its own hashing,
// hence the null digest, and needs the one-shot EVP_DigestVerify.
bool verifies(EVP_PKEY* key, const Algorithm& algorithm, std::span<const std::uint8_t> message,
              std::span<const std::uint8_t> signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx) return false;
  EVP_PKEY_CTX* pctx = nullptr;
  const EVP_MD* md = algorithm.digest != nullptr ? algorithm.digest() : nullptr;
  if (EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key) != 1) return false;
  if (algorithm.padding == Padding::Pkcs1 && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) return false;
  if (algorithm.padding == Padding::Pss) {
    // The salt must be exactly as long as the digest, 32 bytes for SHA-256, and MGF1 uses that
    // same digest.
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) != 1) {
      return false;
    }
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Whether a certificate signed by `issuer_key` with the signature algorithm `cert` states is one
// of the accepted algorithms.
bool accepted_signature(X509* cert, EVP_PKEY* issuer_key) {
  // For ECDSA and RSA the stated digest counts too: a P-256 issuer with ecdsa-with-SHA512 is
  // refused, though SHA-512 passes for RSA. Ed25519 has no separate digest to compare.
  int md_nid = NID_undef, pk_nid = NID_undef;
  if (X509_get_signature_info(cert, &md_nid, &pk_nid, nullptr, nullptr) != 1) return false;
  const KeyFamily family = family_of(issuer_key);
  const bool sha2 = md_nid == NID_sha256 || md_nid == NID_sha384 || md_nid == NID_sha512;
  switch (family) {
    case KeyFamily::EcP256:
    case KeyFamily::EcP384:
      return pk_nid == EVP_PKEY_EC && (md_nid == NID_sha256 || md_nid == NID_sha384);
    case KeyFamily::Ed25519:
      return pk_nid == EVP_PKEY_ED25519;
    case KeyFamily::Rsa:
      return (pk_nid == EVP_PKEY_RSA || pk_nid == EVP_PKEY_RSA_PSS) && sha2;
    case KeyFamily::Other:
      return false;
  }
  return false;
}

X509Ptr parse(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  // d2i_X509 moves p past what it consumed, so p short of the end means extra bytes after the
  // certificate; such input is treated as unparsable.
  if (cert != nullptr && p != der.data() + der.size()) {
    X509_free(cert);
    cert = nullptr;
  }
  return X509Ptr(cert, X509_free);
}

bool server_auth_allowed(X509* leaf) {
  const std::uint32_t flags = X509_get_extension_flags(leaf);
  if ((flags & EXFLAG_INVALID) != 0) return false;
  if ((flags & EXFLAG_XKUSAGE) == 0) return true;  // no extended key usages listed
  // A list naming only anyExtendedKeyUsage does not set this bit, so such a leaf is refused.
  return (X509_get_extended_key_usage(leaf) & XKU_SSL_SERVER) != 0;
}

// The anchor is trusted as given: its own dates and CA flag are not the leaf's business.
int relax_anchor_checks(int ok, X509_STORE_CTX* store) {
  if (ok == 1) return 1;
  // Depth counts from the leaf at 0. With a chain of leaf and CA the length is 2, so only errors
  // at depth 1 can be waived; an expired leaf at depth 0 still fails.
  const int depth = X509_STORE_CTX_get_error_depth(store);
  const int chain_length = sk_X509_num(X509_STORE_CTX_get0_chain(store));
  if (depth == 0 || depth != chain_length - 1) return 0;
  switch (X509_STORE_CTX_get_error(store)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_INVALID_CA:
      X509_STORE_CTX_set_error(store, X509_V_OK);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::expected<void, TransportError> verify_ca_self_signed(std::span<const std::uint8_t> ca_der) {
  const auto failure = std::unexpected(transport_error::Pairing{std::string(kNotSelfSigned)});
  const auto parts = vorn_core::ca::extract_tbs_and_signature(ca_der);
  const auto spki = vorn_core::ca::extract_spki_der(ca_der);
  if (!parts || !spki) return failure;
  const unsigned char* p = spki->data();
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki->size())), EVP_PKEY_free);
  if (!key) {
    ERR_clear_error();
    return failure;
  }
  const KeyFamily family = family_of(key.get());
  // Each row of the key's family is tried until one verifies: two for P-256, one for Ed25519, six
  // for RSA.
  for (const Algorithm& algorithm : kAlgorithms) {
    if (algorithm.key != family) continue;
    if (verifies(key.get(), algorithm, parts->tbs, parts->signature)) {
      // Rows that failed before the match may leave entries in the thread's OpenSSL error queue,
      // which later TLS calls on this thread could take for their own.
      ERR_clear_error();
      return {};
    }
  }
  ERR_clear_error();
  return failure;
}

std::expected<void, TransportError> verify_live_peer_binding(std::span<const std::uint8_t> leaf_der,
                                                             std::span<const std::uint8_t> ca_der) {
  const auto failure = std::unexpected(transport_error::Pairing{std::string(kNotBound)});
  X509Ptr ca = parse(ca_der);
  X509Ptr leaf = parse(leaf_der);
  if (!ca || !leaf) {
    ERR_clear_error();
    return failure;
  }
  EVP_PKEY* ca_key = X509_get0_pubkey(ca.get());
  if (ca_key == nullptr || !accepted_signature(leaf.get(), ca_key) || !server_auth_allowed(leaf.get())) {
    ERR_clear_error();
    return failure;
  }
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!store || !ctx || X509_STORE_add_cert(store.get(), ca.get()) != 1) return failure;
  // Lets the CA act as anchor even when it is not self-signed. Flags and callback must be set
  // before X509_STORE_CTX_init, which takes them over from the store.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_set_verify_cb(store.get(), relax_anchor_checks);
  // The null last argument supplies no intermediates, so the leaf must be signed by the CA itself.
  if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr) != 1) return failure;
  const bool valid = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  if (!valid) return failure;
  return {};
}

}  // namespace vorn_transport::spki_pin
