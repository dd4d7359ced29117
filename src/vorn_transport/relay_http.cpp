// Once optimising, GCC 12 reports the expected<> held across the deadline races as possibly
// uninitialised (inside the standard headers, hence before the includes); the branch that won
// always sets it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "vorn_transport/relay_http.h"

#include <array>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_connect.h"
#include "vorn_core/http_text.h"
#include "vorn_transport/relay.h"

namespace vorn_transport::relay_http {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace net = tarnwick_core_net;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using vorn_core::http::HttpResponse;

namespace {

// Upper bound on the bytes one read adds to the reply buffer.
constexpr std::size_t kReadChunk = 16384;

TransportError pair_link(const char* message) { return transport_error::PairLink{message}; }

TransportError timed_out(const char* message) { return transport_error::Io{IoErrorKind::TimedOut, message}; }

// Port 0 is refused as well as anything that does not parse. The bound of 65535 is what lets the
// cast to 16 bits keep the value.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  const auto value = vorn_core::http::parse_unsigned(text, 10, 65535);
  if (!value || *value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::expected<RelayOrigin, TransportError> parse_relay_origin(std::string_view origin) {
  RelayOrigin out;
  std::string_view rest;
  if (origin.starts_with("https://")) {
    rest = origin.substr(8);
    out.port = 443;
    out.tls = true;
  } else if (origin.starts_with("http://")) {
    rest = origin.substr(7);
    out.port = 80;
    out.tls = false;
  } else {
    return std::unexpected(pair_link("unsupported relay origin scheme"));
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty() || rest.find_first_of("/?#") != std::string_view::npos) {
    return std::unexpected(pair_link("relay origin must be bare"));
  }
  // The authority keeps brackets and port for the host header; `host` drops both, since it is used
  // for connecting and as the TLS server name.
  out.authority = std::string(rest);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::unexpected(pair_link("bad relay origin host"));
    out.host = std::string(rest.substr(1, close - 1));
    // After the bracket there may be nothing, which keeps the scheme's default port, or a colon
    // and a port.
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::unexpected(pair_link("bad relay origin port"));
      const auto port = parse_port(after.substr(1));
      if (!port) return std::unexpected(pair_link("bad relay origin port"));
      out.port = *port;
    }
    return out;
  }
  const auto colon = rest.find(':');
  // A single colon separates host and port, as in "home:8443". With two or more the whole text is
  // the host and the default port stays.
  if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) {
    out.host = std::string(rest);  // no port, or an unbracketed IPv6 address
    return out;
  }
  const auto port = parse_port(rest.substr(colon + 1));
  if (!port) return std::unexpected(pair_link("bad relay origin port"));
  // The port is judged first, so ":x" reports a bad port and ":443" a bad host.
  if (colon == 0) return std::unexpected(pair_link("bad relay origin host"));
  out.host = std::string(rest.substr(0, colon));
  out.port = *port;
  return out;
}

// The content length counts the body's bytes, and the empty line ends the headers. "connection:
// close" asks the relay to end the stream after its reply, which read_reply accepts as the end of
// a reply that declares no length.
vorn_core::Bytes build_request(std::string_view authority, std::string_view path, std::string_view body) {
  vorn_core::Bytes out;
  const auto line = [&out](std::string_view text) {
    vorn_core::append_text(out, text);
    vorn_core::append_text(out, "\r\n");
  };
  line("POST " + std::string(path) + " HTTP/1.1");
  line("host: " + std::string(authority));
  line("accept: application/json");
  line("content-type: application/json");
  line("content-length: " + std::to_string(body.size()));
  line("connection: close");
  line("");
  vorn_core::append_text(out, body);
  return out;
}

// Tells read_reply whether it may stop before the stream ends. With "content-length: 5" a body of
// 3 bytes is incomplete and one of 5 is complete. Without a readable length the answer is false,
// so reading goes on to the end of the stream.
bool response_is_complete(const HttpResponse& response) {
  const auto declared = response.header("content-length");
  if (!declared || declared->empty()) return false;
  const auto length = vorn_core::http::parse_unsigned(*declared, 10, std::numeric_limits<std::uint64_t>::max());
  return length && response.body.size() >= *length;
}

namespace {

// The connection of one request: plain TCP or TLS over it.
class ControlStream {
 public:
  explicit ControlStream(tcp::socket socket) : socket_(std::move(socket)) {}
  explicit ControlStream(std::unique_ptr<net::tls_connect::TlsClient> tls) : tls_(std::move(tls)) {}

  // async_write repeats until all bytes are taken or an error occurs. as_tuple hands errors back
  // as values, so neither this nor read_some throws for a failed transfer.
  asio::awaitable<std::pair<error_code, std::size_t>> write_all(asio::const_buffer bytes) {
    auto [ec, n] = tls_ ? co_await asio::async_write(tls_->stream, bytes, asio::as_tuple(asio::use_awaitable))
                        : co_await asio::async_write(*socket_, bytes, asio::as_tuple(asio::use_awaitable));
    co_return std::pair{ec, n};
  }

  asio::awaitable<std::pair<error_code, std::size_t>> read_some(asio::mutable_buffer into) {
    auto [ec, n] = tls_ ? co_await tls_->stream.async_read_some(into, asio::as_tuple(asio::use_awaitable))
                        : co_await socket_->async_read_some(into, asio::as_tuple(asio::use_awaitable));
    co_return std::pair{ec, n};
  }

  // Sends close_notify over TLS (not waiting for the relay's), then shuts the TCP write side.
  asio::awaitable<void> shutdown_send() {
    // post_json calls this with the reply already in hand, so a failed or overlong TLS shutdown is
    // dropped and costs at most about a second.
    if (tls_) {
      (void)co_await net::runtime::within(std::chrono::seconds(1), [this]() -> asio::awaitable<error_code> {
        auto [ec] = co_await tls_->stream.async_shutdown(asio::as_tuple(asio::use_awaitable));
        co_return ec;
      }());
    }
    error_code ignored;
    lowest().shutdown(tcp::socket::shutdown_send, ignored);
  }

 private:
  tcp::socket& lowest() { return tls_ ? tls_->stream.next_layer() : *socket_; }

  // Exactly one of these two is set, by whichever constructor ran, and `tls_` decides the branch
  // in every method. Over TLS the socket lives inside the TLS stream, where `lowest` finds it.
  std::optional<tcp::socket> socket_;
  std::unique_ptr<net::tls_connect::TlsClient> tls_;
};

using Reply = std::expected<HttpResponse, TransportError>;

// Gathers chunks until the reply is complete or the stream ends. The read deadline starts anew for
// each chunk, so it limits the relay's silence, not the length of the whole exchange.
asio::awaitable<Reply> read_reply(ControlStream& stream, const Deadlines& deadlines) {
  vorn_core::Bytes buffer;
  std::array<char, kReadChunk> chunk;
  for (;;) {
    auto read = co_await net::runtime::within(deadlines.read, stream.read_some(asio::buffer(chunk)));
    if (!read) co_return std::unexpected(timed_out("relay control read timed out"));
    const auto [ec, n] = *read;
    // The stream can end in three ways: an empty read, a regular end of file, or TCP closing
    // without a TLS close_notify. All lead to the final parse, where a reply that does not parse
    // becomes an Http error.
    const bool ended = (!ec && n == 0) || ec == asio::error::eof || ec == ssl::error::stream_truncated;
    if (ec && !ended) co_return std::unexpected(relay::io_error_of(ec));
    if (ended) {
      auto parsed = vorn_core::http::parse_response(buffer);
      if (!parsed) co_return std::unexpected(transport_error::Http{parsed.error()});
      co_return std::move(*parsed);
    }
    // Checked before the insert, so the buffer never grows past the limit; headers count towards
    // it, and a reply of exactly that size is still accepted.
    if (buffer.size() + n > kMaxReplyBytes) {
      co_return std::unexpected(transport_error::Io{IoErrorKind::InvalidData, "relay control reply too large"});
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(chunk.data());
    buffer.insert(buffer.end(), bytes, bytes + n);
    // Until the stream ends, a reply that does not parse yet only needs more bytes.
    if (auto parsed = vorn_core::http::parse_response(buffer); parsed && response_is_complete(*parsed)) {
      co_return std::move(*parsed);
    }
  }
}

}  // namespace

// Runs one request on a connection of its own: connect, TLS if the origin asks for it, write,
// read, shut down. The strings are taken by value because the coroutine uses them after
// suspending. The HTTP status is not judged here, so an error status comes back as an ordinary
// response.
asio::awaitable<std::expected<HttpResponse, TransportError>> post_json(std::string origin_text, std::string path,
                                                                       std::string body, PostOptions options) {
  if (path.empty() || !path.starts_with('/')) co_return std::unexpected(pair_link("relay request path"));
  auto origin = parse_relay_origin(origin_text);
  if (!origin) co_return std::unexpected(origin.error());

  // The outer layer is empty when the deadline passed; the inner one holds the socket or the
  // connect error.
  auto socket = co_await net::runtime::within(options.deadlines.connect,
                                              net::tls_connect::connect_tcp(origin->host, std::to_string(origin->port)));
  if (!socket) co_return std::unexpected(timed_out("relay control connect timed out"));
  if (!*socket) {
    const error_code ec = socket->error();
    co_return std::unexpected(transport_error::Io{io_error_kind_from(std::error_code(ec)), ec.message()});
  }
  // Failing to turn off Nagle's delay affects timing alone, so the request goes ahead regardless.
  error_code ignored;
  (*socket)->set_option(tcp::no_delay(true), ignored);

  std::optional<ControlStream> stream;
  if (origin->tls) {
    // A host that is neither a name nor an address cannot be checked against a certificate, so it
    // is refused before the handshake, with the same text as the ServerName failure below.
    if (net::tls_connect::classify_host(origin->host) == net::tls_connect::HostKind::Neither) {
      co_return std::unexpected(transport_error::Tls{"relay server name"});
    }
    tls::ClientConfig config = options.tls ? options.tls : relay::outer_config();
    auto tls = co_await net::runtime::within(
        options.deadlines.handshake, net::tls_connect::tls_handshake(std::move(**socket), config, origin->host));
    if (!tls) co_return std::unexpected(timed_out("relay control tls handshake timed out"));
    if (!*tls) {
      const auto& failure = tls->error();
      if (failure.kind == net::tls_connect::HandshakeError::Kind::ServerName) {
        co_return std::unexpected(transport_error::Tls{"relay server name"});
      }
      co_return std::unexpected(transport_error::Tls{"relay control tls: " + failure.message});
    }
    stream.emplace(std::move(**tls));
  } else {
    stream.emplace(std::move(**socket));
  }

  // Kept in a local because asio::buffer refers to these bytes without copying them; they must
  // stay alive until the write completes.
  const vorn_core::Bytes request = build_request(origin->authority, path, body);
  auto [write_ec, written] = co_await stream->write_all(asio::buffer(request));
  if (write_ec) co_return std::unexpected(relay::io_error_of(write_ec));
  if (written != request.size()) {
    co_return std::unexpected(transport_error::Io{IoErrorKind::WriteZero, "failed to write whole buffer"});
  }

  auto reply = co_await read_reply(*stream, options.deadlines);
  if (!reply) co_return std::unexpected(reply.error());
  // Reached only with a parsed reply; on the error returns above, destroying `stream` closes the
  // connection.
  co_await stream->shutdown_send();
  co_return std::move(*reply);
}

}  // namespace vorn_transport::relay_http
