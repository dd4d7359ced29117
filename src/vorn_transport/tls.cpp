/*
 * Builds the TLS client contexts used towards a home and reads the PEM material they need. The
 * public configurations all go through base_context, which sets the protocol versions and installs
 * verify_pin or trust_all in place of OpenSSL's chain checking; pinned_config then adds the client
 * certificate and key. During a handshake verify_pin walks the presented chain, and a refusal
 * leaves an error code that handshake_failure_text later turns into the text stored on the
 * context. Pin, kind and context live together in one PinnedContext, so they share one lifetime.
 */
#include "vorn_transport/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ssl/context.hpp>

#include "tarnwick_core_net/tls_connect.h"
#include "vorn_core/ca.h"
#include "vorn_transport/openssl_error.h"

namespace vorn_transport::tls {

namespace ssl = boost::asio::ssl;

namespace {

using openssl_error::take_message;

struct Section {
  std::string name;
  std::string header;
  Der der;
};

// One PEM section after another; none at the end of the text; the reader's words when the text
// is malformed.
class PemSections {
 public:
  // The BIO reads the caller's memory without copying it, so the text must outlive this object.
  explicit PemSections(std::string_view pem)
      : bio_(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free) {}

  std::expected<std::optional<Section>, std::string> next() {
    if (!bio_) return std::unexpected(std::string("out of memory"));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // The queue is emptied first because the end of the text is recognised by the last error; a
    // stale entry could otherwise be taken for this read's result.
    ERR_clear_error();
    if (PEM_read_bio(bio_.get(), &name, &header, &data, &length) != 1) {
      const unsigned long e = ERR_peek_last_error();
      // Running out of text shows up as a missing BEGIN line, so text with no PEM in it also ends
      // here, as "no section" rather than as malformed.
      if (ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE) {
        ERR_clear_error();
        return std::nullopt;  // no further section
      }
      const char* reason = ERR_reason_error_string(e);
      ERR_clear_error();
      return std::unexpected(std::string(reason != nullptr ? reason : "malformed PEM"));
    }
    Section section{name, header, Der(data, data + length)};
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return section;
  }

 private:
  std::unique_ptr<BIO, decltype(&BIO_free)> bio_;
};

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

X509Ptr x509_of(const Der& der) {
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

// i2d_X509 allocates the buffer because out starts null, so it is freed here after copying. A
// failed encoding gives an empty result.
Der der_of(X509* cert) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert, &out);
  if (n <= 0) return {};
  Der der(out, out + n);
  OPENSSL_free(out);
  return der;
}

PkeyPtr pkey_of(const PrivateKey& key) {
  const unsigned char* p = key.der.data();
  const long n = static_cast<long>(key.der.size());
  // PKCS#8 names its own key algorithm; for SEC1 and PKCS#1 the form supplies the type. DER that
  // does not parse gives a null pointer, which pinned_config reports.
  switch (key.form) {
    case PrivateKey::Form::Pkcs8: {
      std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
          d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, n), PKCS8_PRIV_KEY_INFO_free);
      return PkeyPtr(info ? EVP_PKCS82PKEY(info.get()) : nullptr, EVP_PKEY_free);
    }
    case PrivateKey::Form::Sec1:
      return PkeyPtr(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, n), EVP_PKEY_free);
    case PrivateKey::Form::Pkcs1:
      return PkeyPtr(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, n), EVP_PKEY_free);
  }
  return PkeyPtr(nullptr, EVP_PKEY_free);
}

// What a pin is a prefix of: the SHA-256 of a whole certificate, or of its SubjectPublicKeyInfo.
enum class PinOf { Certificate, Spki };

bool matches(PinOf kind, const Der& der, std::span<const std::uint8_t> pin) {
  return kind == PinOf::Certificate ? vorn_core::ca::cert_matches_prefix(der, pin)
                                    : vorn_core::ca::spki_matches_prefix(der, pin);
}

// The walk over X509 objects as OpenSSL holds the presented chain.
bool chain_reaches_pin(const std::vector<X509*>& presented, std::span<const std::uint8_t> pin,
                       PinOf kind = PinOf::Certificate) {
  // Example: for a leaf and its CA with the CA pinned, the leaf misses, the CA's key verifies the
  // leaf, then the CA matches and the walk succeeds. The signature step ties the links together:
  // without it an unrelated leaf followed by a copy of the pinned certificate would pass. A match
  // on the leaf itself needs no signature check.
  for (std::size_t i = 0; i < presented.size(); ++i) {
    if (matches(kind, der_of(presented[i]), pin)) return true;
    if (i + 1 == presented.size()) return false;
    EVP_PKEY* issuer_key = X509_get0_pubkey(presented[i + 1]);
    if (issuer_key == nullptr || X509_verify(presented[i], issuer_key) != 1) {
      ERR_clear_error();
      return false;
    }
  }
  // Reached only for an empty list; otherwise the last certificate returns inside the loop.
  return false;
}

// What the pinned verifier holds: its own copy of the pin and what it pins.
struct PinnedContext {
  // A copy, since handshakes read it after the caller's span may be gone.
  std::vector<std::uint8_t> pin;
  PinOf kind = PinOf::Certificate;
  ssl::context context{ssl::context::tls_client};
};

// Where a context keeps the text its handshakes fail with when the pin is not reached.
int mismatch_text_index() {
  // Allocated once per process by the static, so base_context writes and handshake_failure_text
  // reads the same slot.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int verify_pin(X509_STORE_CTX* store, void* arg) {
  const auto* pinned = static_cast<const PinnedContext*>(arg);
  std::vector<X509*> presented;
  // OpenSSL passes the certificates the server sent as the untrusted list, leaf first; the
  // separate leaf lookup below covers an empty list.
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) presented.push_back(sk_X509_value(chain, i));
  }
  if (presented.empty()) {
    if (X509* leaf = X509_STORE_CTX_get0_cert(store)) presented.push_back(leaf);
  }
  if (chain_reaches_pin(presented, pinned->pin, pinned->kind)) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  // This code becomes the connection's verify result, by which handshake_failure_text tells a pin
  // refusal from other handshake failures.
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

int trust_all(X509_STORE_CTX* store, void*) {
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

// TLS 1.2 and 1.3, no ALPN, a verifier of ours in place of OpenSSL's chain building.
[[nodiscard]] std::expected<std::shared_ptr<PinnedContext>, TransportError> base_context(std::span<const std::uint8_t> pin,
                                                                                         bool trust_everything,
                                                                                         PinOf kind = PinOf::Certificate) {
  std::shared_ptr<PinnedContext> built;
  try {
    built = std::make_shared<PinnedContext>();
  } catch (const boost::system::system_error& e) {
    return std::unexpected(transport_error::Tls{e.code().message()});
  }
  built->pin.assign(pin.begin(), pin.end());
  built->kind = kind;
  SSL_CTX* ctx = built->context.native_handle();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) {
    return std::unexpected(transport_error::Tls{take_message("TLS versions unavailable")});
  }
  // Without SSL_VERIFY_PEER a client would carry on after the callback returned 0, and the pin
  // would decide nothing.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (trust_everything) {
    SSL_CTX_set_cert_verify_callback(ctx, trust_all, nullptr);
  } else {
    // The callback keeps a raw pointer; the object is on the heap, so its address stays the same
    // when built is returned.
    SSL_CTX_set_cert_verify_callback(ctx, verify_pin, built.get());
    // Static because the context stores only a pointer to the chosen text.
    static constexpr std::string_view kTexts[] = {kPinMismatch, kSpkiPinMismatch};
    SSL_CTX_set_ex_data(ctx, mismatch_text_index(),
                        const_cast<std::string_view*>(&kTexts[kind == PinOf::Certificate ? 0 : 1]));
  }
  return built;
}

ClientConfig share(std::shared_ptr<PinnedContext> built) {
  // The configuration's owner keeps the pin alive beside the context that points at it.
  return ClientConfig(built, &built->context);
}

}  // namespace

// One malformed section fails the whole text, dropping the certificates already collected.
std::expected<std::vector<Der>, TransportError> parse_certs(std::string_view pem) {
  std::vector<Der> certs;
  PemSections sections(pem);
  for (;;) {
    auto section = sections.next();
    if (!section) return std::unexpected(transport_error::Tls{"bad certificate PEM: " + section.error()});
    if (!*section) return certs;
    if ((*section)->name == "CERTIFICATE") certs.push_back(std::move((*section)->der));
  }
}

std::expected<PrivateKey, TransportError> parse_private_key(std::string_view pem) {
  PemSections sections(pem);
  for (;;) {
    auto section = sections.next();
    if (!section) return std::unexpected(transport_error::Tls{"bad private key PEM: " + section.error()});
    if (!*section) return std::unexpected(transport_error::Tls{"bad private key PEM: no items found"});
    Section& s = **section;
    // Traditional encrypted keys share the label of plain ones and differ in their header, so this
    // test must come before the labels are accepted. An encrypted section ends the search even if
    // a plain key follows.
    if (s.name == "ENCRYPTED PRIVATE KEY" ||
        ((s.name == "RSA PRIVATE KEY" || s.name == "EC PRIVATE KEY") && s.header.find("ENCRYPTED") != std::string::npos)) {
      return std::unexpected(transport_error::Tls{"bad private key PEM: encrypted private keys are not supported"});
    }
    if (s.name == "PRIVATE KEY") return PrivateKey{PrivateKey::Form::Pkcs8, std::move(s.der)};
    if (s.name == "EC PRIVATE KEY") return PrivateKey{PrivateKey::Form::Sec1, std::move(s.der)};
    if (s.name == "RSA PRIVATE KEY") return PrivateKey{PrivateKey::Form::Pkcs1, std::move(s.der)};
  }
}

std::expected<ClientConfig, TransportError> pinned_config(std::span<const std::uint8_t> pin, std::span<const Der> chain,
                                                          const PrivateKey& key) {
  auto built = base_context(pin, false);
  if (!built) return std::unexpected(built.error());
  SSL_CTX* ctx = (*built)->context.native_handle();
  ERR_clear_error();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    X509Ptr cert = x509_of(chain[i]);
    if (!cert) return std::unexpected(transport_error::Tls{take_message("bad client certificate")});
    // The leaf must go in first, because chain certificates attach to the context's current
    // certificate. Both calls take their own reference, so cert may be released each round.
    const int ok = i == 0 ? SSL_CTX_use_certificate(ctx, cert.get()) : SSL_CTX_add1_chain_cert(ctx, cert.get());
    if (ok != 1) return std::unexpected(transport_error::Tls{take_message("client certificate refused")});
  }
  PkeyPtr pkey = pkey_of(key);
  if (!pkey) return std::unexpected(transport_error::Tls{take_message("bad private key")});
  // An empty chain passes the loop but fails here, as there is no certificate for the key to
  // match.
  if (SSL_CTX_use_PrivateKey(ctx, pkey.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    return std::unexpected(transport_error::Tls{take_message("client certificate and key refused")});
  }
  return share(std::move(*built));
}

std::expected<ClientConfig, TransportError> pairing_config(std::span<const std::uint8_t> pin) {
  auto built = base_context(pin, false);
  if (!built) return std::unexpected(built.error());
  return share(std::move(*built));
}

std::expected<ClientConfig, TransportError> relay_pairing_config(std::span<const std::uint8_t> spki_pin) {
  auto built = base_context(spki_pin, false, PinOf::Spki);
  if (!built) return std::unexpected(built.error());
  return share(std::move(*built));
}

std::expected<ClientConfig, TransportError> trust_all_pairing_config() {
  auto built = base_context({}, true);
  if (!built) return std::unexpected(built.error());
  return share(std::move(*built));
}

// Parses everything before walking, so one unreadable certificate gives false even when an earlier
// one matches the pin. The owned vector keeps the X509 objects alive for the borrowed pointers in
// certs.
bool presented_chain_reaches_pin(std::span<const Der> presented, std::span<const std::uint8_t> pin) {
  std::vector<X509Ptr> owned;
  std::vector<X509*> certs;
  for (const Der& der : presented) {
    owned.push_back(x509_of(der));
    if (!owned.back()) return false;
    certs.push_back(owned.back().get());
  }
  return chain_reaches_pin(certs, pin);
}

bool set_server_name(ssl_st* ssl, std::string_view server_name) {
  // The view need not end in a zero byte, hence the temporary string; OpenSSL keeps its own copy
  // of the name.
  return SSL_set_tlsext_host_name(ssl, std::string(server_name).c_str()) == 1;
}

std::string handshake_failure_text(const ssl_st* ssl, const boost::system::error_code& code) {
  if (SSL_get_verify_result(ssl) == X509_V_ERR_APPLICATION_VERIFICATION) {
    const auto* text = static_cast<const std::string_view*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), mismatch_text_index()));
    return std::string(text != nullptr ? *text : kPinMismatch);
  }
  return tarnwick_core_net::tls_connect::handshake_failure_text(ssl, code);
}

}  // namespace vorn_transport::tls
