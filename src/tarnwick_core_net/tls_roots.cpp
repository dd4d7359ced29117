/*
 * Parses PEM text into OpenSSL certificates and keeps them in a read-only set that copies of
 * TrustAnchors share. Both builtin and from_pem fill the set through append_pem, and add_to puts
 * it into a certificate store. The certificates are freed when the last copy goes.
 */
#include "tarnwick_core_net/tls_roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <vector>

namespace tarnwick_core_net::tls_roots {

struct TrustAnchors::Anchors {
  std::vector<X509*> certificates;
  ~Anchors() {
    for (X509* c : certificates) X509_free(c);
  }
};

namespace {

// Each certificate read carries one reference, which passes to out. Reading stops at the first
// read that yields none, and what came before stays in out.
void append_pem(std::string_view pem, std::vector<X509*>& out) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.push_back(cert);
  BIO_free(bio);
  ERR_clear_error();  // the end of the text leaves a "no start line" entry behind
}

}  // namespace

TrustAnchors TrustAnchors::builtin() {
  // The initialisation runs once even when several threads arrive together; later calls only share
  // the pointer.
  static const std::shared_ptr<const Anchors> anchors = [] {
    auto parsed = std::make_shared<Anchors>();
    for (const auto pem : builtin_root_pems()) append_pem(pem, parsed->certificates);
    return parsed;
  }();
  return TrustAnchors(anchors);
}

std::optional<TrustAnchors> TrustAnchors::from_pem(std::string_view pem) {
  auto parsed = std::make_shared<Anchors>();
  append_pem(pem, parsed->certificates);
  if (parsed->certificates.empty()) return std::nullopt;
  return TrustAnchors(std::move(parsed));
}

std::size_t TrustAnchors::size() const { return anchors_->certificates.size(); }

void TrustAnchors::add_to(x509_store_st* store) const {
  for (X509* c : anchors_->certificates) X509_STORE_add_cert(store, c);
}

}  // namespace tarnwick_core_net::tls_roots
