/*
 * Makes a new P-256 key pair and a certificate signing request signed with it. The private key
 * PEM, the public key DER and the request all come from the same key object, so they belong
 * together. Any failing step returns a Crypto error that begins with the step's name, and the
 * partly filled result is dropped.
 */
#include "vorn_transport/device_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "vorn_transport/openssl_error.h"

namespace vorn_transport::credential {

namespace {

constexpr std::size_t kCommonNameBytes = 64;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ReqPtr = std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)>;
using NamePtr = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

TransportError crypto(std::string_view step, std::string_view fallback) {
  return transport_error::Crypto{std::string(step) + openssl_error::take_message(fallback)};
}

// The BIO keeps ownership of its memory, so the text is copied out before the BIO is freed.
std::string text_of(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string_view cut_at_char_boundary(std::string_view label, std::size_t max_bytes) {
  if (label.size() <= max_bytes) return label;
  // label[end] is the first byte to be cut, and exists because the label is longer than the limit.
  // If a two-byte character sits at bytes 63 and 64 and the limit is 64, label[64] is a
  // continuation byte, so end steps back to 63 and the whole character goes.
  std::size_t end = max_bytes;
  // A byte of the form 10xxxxxx continues the character before it.
  while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
  return label.substr(0, end);
}

std::expected<GeneratedCsr, TransportError> generate_csr(std::string_view device_label) {
  // Errors left in this thread's queue by earlier calls would otherwise be mistaken for the cause
  // of a failure here.
  ERR_clear_error();
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  if (!key) return std::unexpected(crypto("keygen: ", "key generation failed"));

  GeneratedCsr out;
  {
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      return std::unexpected(crypto("keygen: ", "private key not encoded"));
    }
    out.private_key_pem = text_of(bio.get());
    unsigned char* spki = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself; the bytes are copied and the
    // buffer is then released with OPENSSL_free.
    const int n = i2d_PUBKEY(key.get(), &spki);
    if (n <= 0) return std::unexpected(crypto("keygen: ", "public key not encoded"));
    out.public_key_der.assign(spki, spki + n);
    OPENSSL_free(spki);
  }

  ReqPtr req(X509_REQ_new(), X509_REQ_free);
  NamePtr subject(X509_NAME_new(), X509_NAME_free);
  // The cut also keeps the length small enough for the int that OpenSSL takes.
  const std::string_view common_name = cut_at_char_boundary(device_label, kCommonNameBytes);
  // The entry is added by hand, not through a string-type mask, so an empty name is kept as an
  // empty UTF8String rather than refused.
  if (!req || !subject || X509_REQ_set_version(req.get(), X509_REQ_VERSION_1) != 1 ||
      X509_NAME_add_entry_by_NID(subject.get(), NID_commonName, V_ASN1_UTF8STRING,
                                 reinterpret_cast<const unsigned char*>(common_name.data()),
                                 static_cast<int>(common_name.size()), -1, 0) != 1 ||
      X509_REQ_set_subject_name(req.get(), subject.get()) != 1 || X509_REQ_set_pubkey(req.get(), key.get()) != 1) {
    return std::unexpected(crypto("csr params: ", "request parameters refused"));
  }
  // Success returns the signature's size rather than 1, hence the comparison with zero. Signing
  // follows the setters because the signature covers the subject and public key.
  if (X509_REQ_sign(req.get(), key.get(), EVP_sha256()) <= 0) {
    return std::unexpected(crypto("csr serialize: ", "request not signed"));
  }
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_X509_REQ(bio.get(), req.get()) != 1) {
    return std::unexpected(crypto("csr pem: ", "request not encoded"));
  }
  out.csr_pem = text_of(bio.get());
  return out;
}

}  // namespace vorn_transport::credential
