// The device key and its signing request, checked with OpenSSL directly.
#include "vorn_transport/device_key.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "vorn_core/ca.h"
#include "vorn_transport/tls.h"

namespace vorn_transport::credential {
namespace {

// Owns a request parsed from PEM. If parsing fails, req stays null, so tests assert on it before
// they call common_name().
struct Csr {
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req{nullptr, X509_REQ_free};

  explicit Csr(const std::string& pem) {
    // The memory BIO reads straight from pem's buffer without copying it, so it must not outlive
    // the string. Here it ends with the constructor.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    req.reset(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
  }

  // The subject's only entry, which must be a UTF8String common name.
  std::string common_name() const {
    // The name, its entry and the value all belong to the request, so nothing is freed here.
    const X509_NAME* subject = X509_REQ_get_subject_name(req.get());
    EXPECT_EQ(X509_NAME_entry_count(subject), 1);
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_commonName);
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_UTF8STRING);
    // Copied by explicit length, which also gives the right result for an empty name.
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
  }
};

struct LabelCase {
  std::string label;
  std::string common_name;
};

// The limit counts bytes, but a character is kept whole or dropped. 63 letters and a two-byte é
// make 65 bytes, and cutting at 64 would split the é, so 63 remain. With 62 letters the é ends
// exactly at byte 64 and stays, and only the z goes.
TEST(GenerateCsr, CommonNameIsTheLabelCutTo64BytesAtACharacterBoundary) {
  const std::string a63(63, 'a');
  const LabelCase cases[] = {
      {"Phone", "Phone"},
      {"", ""},
      {std::string(70, 'x'), std::string(64, 'x')},
      {std::string(64, 'x'), std::string(64, 'x')},
      {a63 + "\xc3\xa9", a63},                                        // é spans bytes 63 and 64
      {std::string(62, 'a') + "\xe2\x82\xac!", std::string(62, 'a')},  // € spans bytes 62 to 64
      {std::string(62, 'a') + "\xc3\xa9z", std::string(62, 'a') + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto generated = generate_csr(c.label);
    ASSERT_TRUE(generated.has_value());
    Csr csr(generated->csr_pem);
    ASSERT_NE(csr.req, nullptr);
    EXPECT_EQ(csr.common_name(), c.common_name);
  }
}

// Follows one key through all three outputs: the request is signed by the key it carries, that key
// encodes to the returned public_key_der, and the returned private key leads back to the same
// bytes.
TEST(GenerateCsr, RequestVerifiesWithItsOwnP256KeyWhoseSpkiIsReturned) {
  auto generated = generate_csr("Phone");
  ASSERT_TRUE(generated.has_value());
  Csr csr(generated->csr_pem);
  ASSERT_NE(csr.req, nullptr);
  EVP_PKEY* key = X509_REQ_get0_pubkey(csr.req.get());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(X509_REQ_verify(csr.req.get(), key), 1);
  EXPECT_EQ(X509_REQ_get_signature_nid(csr.req.get()), NID_ecdsa_with_SHA256);

  unsigned char* spki = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, and the caller must release it
  // with OPENSSL_free.
  const int n = i2d_PUBKEY(key, &spki);
  ASSERT_GT(n, 0);
  const std::vector<std::uint8_t> request_spki(spki, spki + n);
  OPENSSL_free(spki);
  EXPECT_EQ(request_spki, generated->public_key_der);
  EXPECT_TRUE(vorn_core::ca::is_ec_p256_spki(generated->public_key_der));

  // The private key is PKCS#8 and belongs to that public key.
  auto parsed = tls::parse_private_key(generated->private_key_pem);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->form, tls::PrivateKey::Form::Pkcs8);
  // d2i_AutoPrivateKey advances the pointer it is given, so it gets a separate one.
  const unsigned char* p = parsed->der.data();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> private_key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(parsed->der.size())), EVP_PKEY_free);
  ASSERT_NE(private_key, nullptr);
  unsigned char* own = nullptr;
  // Encoding the public half of the private key in the same way allows a byte-for-byte comparison.
  const int m = i2d_PUBKEY(private_key.get(), &own);
  ASSERT_GT(m, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(own, own + m), generated->public_key_der);
  OPENSSL_free(own);
}

// The label is the same both times, so only a newly made key can make the results differ.
TEST(GenerateCsr, EveryCallMakesANewKey) {
  auto first = generate_csr("a");
  auto second = generate_csr("a");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->public_key_der, second->public_key_der);
}

}  // namespace
}  // namespace vorn_transport::credential
