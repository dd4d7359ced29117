// Trust anchors for TLS to public servers (the relay). The built-in set is compiled into the program from the
// public web roots, so neither the system store nor SSL_CERT_FILE/SSL_CERT_DIR can widen it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace tarnwick_core_net::tls_roots {

// PEM texts of the compiled-in public roots (generated at build time).
std::span<const std::string_view> builtin_root_pems();

class TrustAnchors {
 public:
  // The compiled-in public roots, parsed once per process.
  static TrustAnchors builtin();
  // Anchors from PEM text (one or more certificates); none when nothing parses. For tests that
  // run a server with a private authority in process.
  static std::optional<TrustAnchors> from_pem(std::string_view pem);

  std::size_t size() const;
  // Adds every anchor to `store`; the store takes its own references.
  void add_to(x509_store_st* store) const;

  struct Anchors;

 private:
  explicit TrustAnchors(std::shared_ptr<const Anchors> anchors) : anchors_(std::move(anchors)) {}
  std::shared_ptr<const Anchors> anchors_;
};

}  // namespace tarnwick_core_net::tls_roots
