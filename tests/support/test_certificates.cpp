/*
 * Generates key pairs and X.509 certificates in memory with OpenSSL. `make` turns a Blueprint into
 * a certificate: it creates a fresh key, fills in names, dates and extensions, signs with the
 * issuer's key or its own, and returns DER, PEM and key together. That result can in turn be the
 * issuer of another certificate. Signing has to come last, since the signature covers all the
 * other fields. `require` turns a failed OpenSSL step into an exception.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tarnwick_test::certs {

namespace {

EVP_PKEY* generate(KeyType type) {
  switch (type) {
    case KeyType::P256: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    case KeyType::P384: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
    // The size travels through a variadic argument that OpenSSL reads as size_t, so a plain int
    // would have the wrong width.
    case KeyType::Rsa2048: return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    case KeyType::Rsa1024: return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
    case KeyType::Ed25519: return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  }
  return nullptr;
}

// Takes ownership of `bio`. The text is copied before the free because `data` points into the
// BIO's own memory.
std::string drain(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// `value` uses OpenSSL's configuration syntax, where a "critical," prefix marks the extension
// critical. X509_add_ext stores a copy, so `ext` is freed here; -1 appends it.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  require(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void set_common_name(X509_NAME* name, const std::string& cn) {
  // The first -1 lets OpenSSL measure the string up to its NUL, the second appends the entry, and
  // 0 gives it a name component of its own.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
}

}  // namespace

// Copies of a Key share one EVP_PKEY, which is freed with the last of them. A failed generation
// throws here, so `get` never returns null on a constructed Key.
Key::Key(KeyType type) : type_(type), key_(generate(type), EVP_PKEY_free) { require(key_ != nullptr, "keygen"); }

Der Key::spki_der() const {
  unsigned char* out = nullptr;
  // With a null `out`, OpenSSL allocates the buffer, which must go back through OPENSSL_free.
  const int n = i2d_PUBKEY(key_.get(), &out);
  require(n > 0, "spki");
  Der der(out, out + n);
  OPENSSL_free(out);
  return der;
}

std::string Key::pkcs8_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  // The null cipher leaves the key unencrypted.
  require(PEM_write_bio_PKCS8PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "pkcs8");
  return drain(bio);
}

std::string Key::sec1_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  // The traditional form of an EC key is SEC1 ("EC PRIVATE KEY").
  require(PEM_write_bio_PrivateKey_traditional(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "sec1");
  return drain(bio);
}

std::string Key::pkcs1_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  // The same call as in `sec1_pem`: the traditional form follows the key type, and for RSA it is
  // PKCS#1.
  require(PEM_write_bio_PrivateKey_traditional(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "pkcs1");
  return drain(bio);
}

std::string Key::encrypted_pkcs8_pem(std::string_view password) const {
  BIO* bio = BIO_new(BIO_s_mem());
  const std::string pass(password);
  require(PEM_write_bio_PKCS8PrivateKey(bio, key_.get(), EVP_aes_256_cbc(), pass.c_str(), static_cast<int>(pass.size()),
                                        nullptr, nullptr) == 1,
          "encrypted pkcs8");
  return drain(bio);
}

Certificate make(const Blueprint& plan, const Certificate* issuer) {
  Key key(plan.key);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  X509* x = cert.get();
  X509_set_version(x, plan.version1 ? X509_VERSION_1 : X509_VERSION_3);
  static long serial = 1;
  // Incremented before use, so the first certificate gets serial 2 and later ones in the process
  // differ from it.
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  // Offsets in seconds from now; the defaults give -3600 and 86400.
  X509_gmtime_adj(X509_getm_notBefore(x), static_cast<long>(plan.not_before.count()));
  X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(plan.not_after.count()));
  X509_set_pubkey(x, key.get());
  set_common_name(X509_get_subject_name(x), plan.common_name);
  std::unique_ptr<X509, decltype(&X509_free)> issuer_cert(nullptr, X509_free);
  if (issuer != nullptr) {
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local one.
    const unsigned char* p = issuer->der.data();
    issuer_cert.reset(d2i_X509(nullptr, &p, static_cast<long>(issuer->der.size())));
    require(issuer_cert != nullptr, "issuer");
    X509_set_issuer_name(x, X509_get_subject_name(issuer_cert.get()));
  } else if (plan.issuer_common_name) {
    // Changes only the name: the certificate is still signed with its own key.
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    set_common_name(name.get(), *plan.issuer_common_name);
    X509_set_issuer_name(x, name.get());
  } else {
    // Copies the subject as it stands now, so the common name must already be set.
    X509_set_issuer_name(x, X509_get_subject_name(x));
  }
  // Extensions exist only in version 3, so for `version1` the plan's `ca`, usages and alternative
  // names have no effect.
  if (!plan.version1) {
    X509* signer = issuer_cert ? issuer_cert.get() : x;
    if (plan.ca) {
      add_extension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
      add_extension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    } else {
      add_extension(x, signer, NID_basic_constraints, "CA:FALSE");
    }
    if (!plan.extended_key_usages.empty()) {
      std::string value;
      for (const auto& eku : plan.extended_key_usages) value += (value.empty() ? "" : ",") + eku;
      add_extension(x, signer, NID_ext_key_usage, value);
    }
    if (!plan.alt_names.empty()) {
      std::string value;
      for (const auto& n : plan.alt_names) value += (value.empty() ? "" : ",") + n;
      add_extension(x, signer, NID_subject_alt_name, value);
    }
  }
  const Key& signing_key = issuer != nullptr ? issuer->key : key;
  // Ed25519 takes no separate digest, and OpenSSL expects null for it. The signing key decides,
  // not `plan.key`: an Ed25519 leaf under a P-256 CA still uses `plan.digest`.
  const EVP_MD* md = signing_key.type() == KeyType::Ed25519 ? nullptr : EVP_get_digestbyname(plan.digest.c_str());
  require(X509_sign(x, signing_key.get(), md) > 0, "sign");

  Certificate out{{}, {}, key};
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  require(n > 0, "der");
  out.der.assign(der, der + n);
  OPENSSL_free(der);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  out.pem = drain(bio);
  return out;
}

Certificate home_ca(KeyType key) { return make(Blueprint{.common_name = "home ca", .key = key, .ca = true}); }

Certificate server_leaf(const Certificate& ca, std::vector<std::string> alt_names) {
  // `ca` stays false, so the leaf carries CA:FALSE; its key is the default P-256.
  return make(Blueprint{.common_name = "home", .extended_key_usages = {"serverAuth"}, .alt_names = std::move(alt_names)}, &ca);
}

Der sha256(const Der& der) {
  Der digest(SHA256_DIGEST_LENGTH);
  SHA256(der.data(), der.size(), digest.data());
  return digest;
}

}  // namespace tarnwick_test::certs
