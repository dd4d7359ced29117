/*
 * Opens outgoing connections in steps that a caller chains: connect_tcp yields a connected socket,
 * verifying_context a TLS context, and tls_handshake joins the two into a TlsClient. tls_handshake
 * goes through set_server_identity, which uses classify_host to choose between the name check and
 * the address check. Network and certificate failures come back as values in std::expected, and no
 * step sets a time limit of its own.
 */
#include "tarnwick_core_net/tls_connect.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick_core_net::tls_connect {

namespace {

// The 253 limit is tested before one trailing dot is dropped. A label has 1 to 63 characters:
// "a.b." passes, while "a..b" and "." fail because a label is empty.
bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.back() == '.') host.remove_suffix(1);
  std::size_t label = 0;
  for (const char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || ++label > 63) return false;
  }
  return label > 0;
}

}  // namespace

HostKind classify_host(std::string_view host) {
  // The address test has to come first: a dotted IPv4 address would also pass is_dns_name, as four
  // labels of digits, and would then get SNI and a name check.
  boost::system::error_code ec;
  (void)asio::ip::make_address(std::string(host), ec);
  if (!ec) return HostKind::IpAddress;
  return is_dns_name(host) ? HostKind::DnsName : HostKind::Neither;
}

asio::awaitable<std::expected<tcp::socket, boost::system::error_code>> connect_tcp(std::string host, std::string port) {
  const auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
  if (resolve_ec) co_return std::unexpected(resolve_ec);
  if (endpoints.empty()) co_return std::unexpected(make_error_code(asio::error::host_not_found));
  tcp::socket socket(ex);
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  (void)endpoint;
  if (connect_ec) co_return std::unexpected(connect_ec);
  co_return socket;
}

std::expected<std::shared_ptr<ssl::context>, std::string> verifying_context(const tls_roots::TrustAnchors& anchors) {
  try {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    SSL_CTX* ctx = context->native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) return std::unexpected("TLS 1.2 unavailable");
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return std::unexpected("out of memory");
    anchors.add_to(store);
    SSL_CTX_set_cert_store(ctx, store);  // the context owns the store from here
    // Without verify_peer a client handshake would go on even when the chain or name check fails.
    context->set_verify_mode(ssl::verify_peer);
    return context;
  } catch (const boost::system::system_error& e) {
    return std::unexpected(e.code().message());
  }
}

bool set_server_identity(ssl::stream<tcp::socket>& stream, std::string_view host_view) {
  SSL* ssl = stream.native_handle();
  const std::string host(host_view);
  switch (classify_host(host)) {
    case HostKind::IpAddress:
      return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    case HostKind::DnsName:
      // A whole-label wildcard such as "*.b.c" still matches; a partial one such as "w*.b.c" does
      // not.
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    case HostKind::Neither:
      return false;
  }
  return false;
}

std::string handshake_failure_text(const SSL* ssl, const boost::system::error_code& code) {
  std::string text = code.message();
  // The result stays X509_V_OK when no certificate check failed, for instance when the peer just
  // closed the connection, so a reason is added only when there is one.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    text += " (";
    text += X509_verify_cert_error_string(verify);
    text += ")";
  }
  return text;
}

asio::awaitable<std::expected<std::unique_ptr<TlsClient>, HandshakeError>> tls_handshake(
    tcp::socket socket, std::shared_ptr<ssl::context> context, std::string host) {
  auto client = std::make_unique<TlsClient>(std::move(socket), std::move(context));
  // This comes before the handshake because SNI travels in the client's first message and the
  // identity check runs while the server's chain is verified.
  if (!set_server_identity(client->stream, host)) {
    co_return std::unexpected(HandshakeError{HandshakeError::Kind::ServerName, {}, "server name unusable"});
  }
  auto [ec] = co_await client->stream.async_handshake(ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (ec) {
    co_return std::unexpected(HandshakeError{HandshakeError::Kind::Handshake, ec,
                                             handshake_failure_text(client->stream.native_handle(), ec)});
  }
  co_return client;
}

}  // namespace tarnwick_core_net::tls_connect
