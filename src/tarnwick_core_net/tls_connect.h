// The one way this program opens TCP and TLS client connections to other machines: the name
// resolved and every address tried in order, TLS 1.2 or 1.3 with the server's chain checked
// against the anchors given (never the system's default verify paths), SNI for DNS names only,
// and the certificate's name or address checked against the host. Callers put their own
// deadlines around each step.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>

#include "tarnwick_core_net/tls_roots.h"

namespace tarnwick_core_net::tls_connect {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

enum class HostKind { DnsName, IpAddress, Neither };

// An IPv4 or IPv6 address (without brackets), a DNS name (dot-separated labels of letters,
// digits, '-' and '_'), or neither.
HostKind classify_host(std::string_view host);

// Resolves `host` and tries each address in the order the resolver gives until one connects.
// The error of the last attempt (or of the resolution) when none does.
asio::awaitable<std::expected<tcp::socket, boost::system::error_code>> connect_tcp(std::string host, std::string port);

// A client context verifying servers against `anchors` only, TLS 1.2 and 1.3, no client
// certificate, no ALPN. The text of OpenSSL's refusal when it cannot be made.
[[nodiscard]] std::expected<std::shared_ptr<ssl::context>, std::string> verifying_context(const tls_roots::TrustAnchors& anchors);

// Sets the server identity of one connection: SNI and the name check for a DNS name, the address
// check for an IP address. False (nothing usable) for a host that is neither.
bool set_server_identity(ssl::stream<tcp::socket>& stream, std::string_view host);

// A TLS client connection and the context it was made with, which must outlive it.
struct TlsClient {
  TlsClient(tcp::socket socket, std::shared_ptr<ssl::context> ctx)
      : context(std::move(ctx)), stream(std::move(socket), *context) {}
  std::shared_ptr<ssl::context> context;
  ssl::stream<tcp::socket> stream;
};

struct HandshakeError {
  enum class Kind { ServerName, Handshake };
  Kind kind;
  boost::system::error_code code;  // for Handshake
  std::string message;             // OpenSSL's words, with the certificate check's reason when it failed
};

// Client handshake over a connected socket with `context`, the identity set from `host`.
asio::awaitable<std::expected<std::unique_ptr<TlsClient>, HandshakeError>> tls_handshake(
    tcp::socket socket, std::shared_ptr<ssl::context> context, std::string host);

// The text of a failed handshake on `ssl`: the error's message, and the certificate check's own
// reason when the chain or name was refused.
std::string handshake_failure_text(const SSL* ssl, const boost::system::error_code& code);

}  // namespace tarnwick_core_net::tls_connect
