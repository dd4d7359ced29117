#include "test_keys.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vorn_core_test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key new_key(std::string_view kind) {
  EVP_PKEY* key = nullptr;
  if (kind == "RSA") {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
  } else {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", std::string(kind).c_str());
  }
  if (key == nullptr) throw std::runtime_error("key generation failed");
  return Key(key, EVP_PKEY_free);
}

template <typename T, typename F>
Bytes to_der(T* object, F encode) {
  unsigned char* out = nullptr;
  const int length = encode(object, &out);
  if (length <= 0) throw std::runtime_error("DER encoding failed");
  Bytes der(out, out + length);
  OPENSSL_free(out);
  return der;
}

}  // namespace

Bytes spki_of_new_key(std::string_view kind) {
  const Key key = new_key(kind);
  return to_der(key.get(), [](EVP_PKEY* k, unsigned char** out) { return i2d_PUBKEY(k, out); });
}

Bytes self_signed_cert(std::string_view kind, bool with_version) {
  const Key key = new_key(kind);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  X509_set_version(cert.get(), with_version ? X509_VERSION_3 : X509_VERSION_1);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("home ca"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("signing failed");
  return to_der(cert.get(), [](X509* c, unsigned char** out) { return i2d_X509(c, out); });
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string crockford_encode(const Bytes& bytes) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      out.push_back(kAlphabet[(bits >> pending) & 31]);
    }
    bits &= (1u << pending) - 1;
  }
  if (pending > 0) out.push_back(kAlphabet[(bits << (5 - pending)) & 31]);
  return out;
}

std::string base64url_encode(std::string_view bytes) {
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

}  // namespace vorn_core_test
