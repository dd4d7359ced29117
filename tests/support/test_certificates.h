// Keys and X.509 certificates made on the fly with OpenSSL, for every test that needs a home CA,
// a leaf it issued, an unrelated CA, leaves out of their dates, odd names or usages, or a relay
// with a private authority. Nothing here touches the disk or a default trust store.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace tarnwick_test::certs {

using Der = std::vector<std::uint8_t>;

enum class KeyType { P256, P384, Rsa2048, Rsa1024, Ed25519 };

class Key {
 public:
  explicit Key(KeyType type);
  KeyType type() const { return type_; }
  evp_pkey_st* get() const { return key_.get(); }
  Der spki_der() const;
  std::string pkcs8_pem() const;
  std::string sec1_pem() const;   // EC keys only
  std::string pkcs1_pem() const;  // RSA keys only
  std::string encrypted_pkcs8_pem(std::string_view password) const;

 private:
  KeyType type_;
  std::shared_ptr<evp_pkey_st> key_;
};

struct Blueprint {
  std::string common_name = "test";
  KeyType key = KeyType::P256;
  bool ca = false;
  // Validity relative to now.
  std::chrono::seconds not_before = -std::chrono::hours(1);
  std::chrono::seconds not_after = std::chrono::hours(24);
  // Extended key usages by OpenSSL's short names ("serverAuth", "clientAuth"); none: no extension.
  std::vector<std::string> extended_key_usages;
  // Subject alternative names in OpenSSL's form ("IP:127.0.0.1", "DNS:localhost").
  std::vector<std::string> alt_names;
  // For a self-signed certificate: an issuer name other than its subject.
  std::optional<std::string> issuer_common_name;
  std::string digest = "SHA256";  // "SHA1", "SHA384", ...; ignored for Ed25519
  bool version1 = false;          // the version 1 layout, without the explicit version element
};

struct Certificate {
  Der der;
  std::string pem;
  Key key;
};

// Signed by `issuer` (its key and subject), or self-signed when there is none.
Certificate make(const Blueprint& plan, const Certificate* issuer = nullptr);

// Shorthands for the usual cast: a home CA, a server leaf it issued, and an unrelated CA.
Certificate home_ca(KeyType key = KeyType::P256);
Certificate server_leaf(const Certificate& ca, std::vector<std::string> alt_names = {});

// SHA-256 of the DER.
Der sha256(const Der& der);

}  // namespace tarnwick_test::certs
