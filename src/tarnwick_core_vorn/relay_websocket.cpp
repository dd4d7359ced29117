// Once optimising, GCC 12 reports the expected<> held across the deadline race in connect_relay
// as possibly uninitialised (inside the standard headers, hence before the includes); the branch
// that won always sets it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "tarnwick_core_vorn/relay_websocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>  // Boost.URL is used header-only; this is its one compiled copy

#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_vorn/runtime.h"
#include "tarnwick_core_vorn/websocket_codec.h"

namespace tarnwick_core_vorn::relay_websocket {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
namespace codec = websocket_codec;

std::string_view describe(RelayConnectErrorKind kind) {
  switch (kind) {
    case RelayConnectErrorKind::InvalidRequest: return "invalid relay request";
    case RelayConnectErrorKind::Connect: return "relay connect failed";
    case RelayConnectErrorKind::HttpStatus: return "relay refused the upgrade";
  }
  return "relay connect failed";
}

namespace {

constexpr std::size_t kMaxResponseHead = 16 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

RelayConnectError connect_failure() { return {RelayConnectErrorKind::Connect}; }

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    // The CSPRNG failing is not something the relay can work around.
    std::abort();
  }
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A DNS name usable as a TLS server name: dot-separated labels of letters, digits, '-' and '_'.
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
    const bool ok = tarnwick_core_support::ascii::is_alnum(c) || c == '-' || c == '_';
    if (!ok || ++label > 63) return false;
  }
  return label > 0;
}

void set_keepalive(tcp::socket& socket) {
  boost::system::error_code ec;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  const int fd = socket.native_handle();
  const int idle = 60, interval = 15, count = 4;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// The byte stream under the WebSocket: plain TCP or TLS.
class ByteTransport {
 public:
  virtual ~ByteTransport() = default;
  // 0 when the stream ended or failed.
  virtual asio::awaitable<std::size_t> read_some(asio::mutable_buffer buffer) = 0;
  virtual asio::awaitable<bool> write_all(asio::const_buffer buffer) = 0;
  virtual void shutdown_send() = 0;
};

template <class Stream>
class StreamTransport final : public ByteTransport {
 public:
  template <class... Args>
  explicit StreamTransport(Args&&... args) : stream_(std::forward<Args>(args)...) {}
  Stream& stream() { return stream_; }

  asio::awaitable<std::size_t> read_some(asio::mutable_buffer buffer) override {
    auto [ec, n] = co_await stream_.async_read_some(buffer, asio::as_tuple(asio::use_awaitable));
    co_return ec ? 0 : n;
  }
  asio::awaitable<bool> write_all(asio::const_buffer buffer) override {
    auto [ec, n] = co_await asio::async_write(stream_, buffer, asio::as_tuple(asio::use_awaitable));
    co_return !ec && n == buffer.size();
  }
  void shutdown_send() override {
    boost::system::error_code ec;
    // For TLS no close_notify is exchanged: the WebSocket Close already ended the conversation.
    stream_.lowest_layer().shutdown(tcp::socket::shutdown_send, ec);
  }

 private:
  Stream stream_;
};

using TcpTransport = StreamTransport<tcp::socket>;

// A TLS stream that owns the configuration it was made from; the configuration is a base so
// that it is built before the stream and outlives it.
struct OwnedTlsContext {
  ssl::context context;
};
class TlsStream : private OwnedTlsContext, public ssl::stream<tcp::socket> {
 public:
  TlsStream(tcp::socket socket, ssl::context context)
      : OwnedTlsContext{std::move(context)}, ssl::stream<tcp::socket>(std::move(socket), this->context) {}
};

using TlsTransport = StreamTransport<TlsStream>;

// A fresh client configuration per connection: the given anchors only, TLS 1.2 or 1.3,
// peer verification on; never the default verify paths.
std::optional<ssl::context> tls_context(const tls_roots::TrustAnchors& anchors) {
  try {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX* ctx = context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return std::nullopt;
    anchors.add_to(store);
    SSL_CTX_set_cert_store(ctx, store);  // the context owns the store from here
    context.set_verify_mode(ssl::verify_peer);
    return context;
  } catch (const boost::system::system_error&) {
    return std::nullopt;
  }
}

bool configure_server_name(SSL* ssl, const UpgradeRequest& request, bool host_is_ip) {
  if (host_is_ip) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), request.host.c_str()) == 1;
  if (!is_dns_name(request.host)) return false;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, request.host.c_str()) == 1 && SSL_set1_host(ssl, request.host.c_str()) == 1;
}

}  // namespace

class RelayConnection {
 public:
  RelayConnection(const runtime::Executor& ex, std::unique_ptr<ByteTransport> transport)
      : transport(std::move(transport)), write_lock(ex), chunk(kReadChunk) {}

  // One whole frame under the writer's lock, so a Pong never lands inside another message.
  asio::awaitable<bool> write_frame(codec::Opcode opcode, std::string_view payload) {
    co_await write_lock.lock();
    struct Unlock {
      runtime::AsyncLock& lock;
      ~Unlock() { lock.unlock(); }
    } unlock{write_lock};
    std::array<std::uint8_t, 4> mask;
    const std::string mask_bytes = random_bytes(4);
    for (std::size_t i = 0; i < 4; ++i) mask[i] = static_cast<std::uint8_t>(mask_bytes[i]);
    const std::string frame = codec::encode_client_frame(opcode, payload, mask);
    co_return co_await transport->write_all(asio::buffer(frame));
  }

  std::unique_ptr<ByteTransport> transport;
  codec::MessageReader reader;
  runtime::AsyncLock write_lock;
  std::vector<char> chunk;
  bool ended = false;
};

std::expected<UpgradeRequest, RelayConnectError> relay_request(std::string_view url, std::string_view token) {
  const RelayConnectError invalid{RelayConnectErrorKind::InvalidRequest};
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected(invalid);
  const boost::urls::url_view& u = *parsed;
  if (!u.has_authority() || u.encoded_host().empty()) return std::unexpected(invalid);

  UpgradeRequest request;
  request.scheme = std::string(u.scheme());
  if (u.host_type() == boost::urls::host_type::ipv6) {
    request.host = u.host_ipv6_address().to_string();
  } else {
    request.host = std::string(u.encoded_host_address());
  }
  request.port = u.has_port() ? std::string(u.port()) : (request.scheme == "wss" ? "443" : "80");
  std::string authority(u.encoded_host());
  if (u.has_port()) {
    authority += ':';
    authority += u.port();
  }
  std::string target(u.encoded_path());
  if (target.empty()) target = "/";
  if (u.has_query()) {
    target += '?';
    target += u.encoded_query();
  }

  std::string bearer = "Bearer ";
  bearer += token;
  for (const char c : bearer) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) return std::unexpected(invalid);
  }
  request.key = base64(random_bytes(16));
  request.text = "GET " + target + " HTTP/1.1\r\n";
  request.text += "Host: " + authority + "\r\n";
  request.text += "Connection: Upgrade\r\n";
  request.text += "Upgrade: websocket\r\n";
  request.text += "Sec-WebSocket-Version: 13\r\n";
  request.text += "Sec-WebSocket-Key: " + request.key + "\r\n";
  request.text += "authorization: " + bearer + "\r\n";
  request.text += "\r\n";
  return request;
}

namespace {

using OpenResult = std::expected<RelaySocket, RelayConnectError>;

asio::awaitable<OpenResult> open_relay(UpgradeRequest request, std::string token, ConnectOptions options,
                                       bool host_is_ip) {
  const auto ex = co_await asio::this_coro::executor;
  const bool secure = request.scheme == "wss";
  if (!secure && request.scheme != "ws") co_return std::unexpected(connect_failure());

  tcp::resolver resolver(ex);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(request.host, request.port,
                                                                 asio::as_tuple(asio::use_awaitable));
  if (resolve_ec || endpoints.empty()) co_return std::unexpected(connect_failure());
  tcp::socket socket(ex);
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  (void)endpoint;
  if (connect_ec) co_return std::unexpected(connect_failure());
  if (options.keepalive) set_keepalive(socket);

  std::unique_ptr<ByteTransport> transport;
  if (secure) {
    auto context = tls_context(options.anchors ? *options.anchors : tls_roots::TrustAnchors::builtin());
    if (!context) co_return std::unexpected(connect_failure());
    auto tls = std::make_unique<TlsTransport>(std::move(socket), std::move(*context));
    if (!configure_server_name(tls->stream().native_handle(), request, host_is_ip)) {
      co_return std::unexpected(connect_failure());
    }
    auto [handshake_ec] = co_await tls->stream().async_handshake(ssl::stream_base::client,
                                                                 asio::as_tuple(asio::use_awaitable));
    if (handshake_ec) co_return std::unexpected(connect_failure());
    transport = std::move(tls);
  } else {
    transport = std::make_unique<TcpTransport>(std::move(socket));
  }

  // Header values must be visible ASCII or tabs when written; a token byte of 128 or above
  // gets through request building and is refused here, before anything is sent.
  for (const char c : token) {
    if (static_cast<unsigned char>(c) >= 128) co_return std::unexpected(connect_failure());
  }
  if (!co_await transport->write_all(asio::buffer(request.text))) co_return std::unexpected(connect_failure());

  auto connection = std::make_shared<RelayConnection>(ex, std::move(transport));
  std::string head;
  std::size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxResponseHead) co_return std::unexpected(connect_failure());
    const std::size_t n = co_await connection->transport->read_some(asio::buffer(connection->chunk));
    if (n == 0) co_return std::unexpected(connect_failure());
    head.append(connection->chunk.data(), n);
  }
  const auto response = codec::parse_handshake_response(std::string_view(head).substr(0, end + 4), request.key);
  if (!response) co_return std::unexpected(connect_failure());
  if (response->status != 101) co_return std::unexpected(RelayConnectError{RelayConnectErrorKind::HttpStatus, response->status});
  if (!response->valid_upgrade) co_return std::unexpected(connect_failure());
  connection->reader.feed(std::string_view(head).substr(end + 4));
  co_return RelaySocket{RelaySink(connection), RelayStream(connection)};
}

asio::awaitable<void> open_deadline() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(kOpenDeadline);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

asio::awaitable<std::expected<RelaySocket, RelayConnectError>> connect_relay(std::string url, std::string token,
                                                                             ConnectOptions options) {
  auto request = relay_request(url, token);
  if (!request) co_return std::unexpected(request.error());
  const auto parsed = boost::urls::parse_uri(url);
  const auto type = parsed->host_type();
  const bool host_is_ip = type == boost::urls::host_type::ipv4 || type == boost::urls::host_type::ipv6;
  if (type == boost::urls::host_type::ipvfuture) co_return std::unexpected(connect_failure());
  auto outcome = co_await (open_relay(std::move(*request), std::move(token), std::move(options), host_is_ip) ||
                           open_deadline());
  if (outcome.index() != 0) co_return std::unexpected(connect_failure());
  co_return std::move(std::get<0>(outcome));
}

asio::awaitable<bool> RelaySink::send_binary(std::string_view payload) {
  auto connection = connection_;
  co_return co_await connection->write_frame(codec::Opcode::Binary, payload);
}

asio::awaitable<std::optional<std::string>> next_payload(RelayStream& stream) {
  auto connection = stream.connection_;
  while (!connection->ended) {
    auto message = connection->reader.next();
    if (!message) break;  // a protocol violation ends the stream like a read error
    if (*message) {
      switch ((*message)->kind) {
        case codec::MessageKind::Text:
        case codec::MessageKind::Binary:
          co_return std::move((*message)->payload);
        case codec::MessageKind::Ping:
          (void)co_await connection->write_frame(codec::Opcode::Pong, (*message)->payload);
          continue;
        case codec::MessageKind::Pong:
          continue;
        case codec::MessageKind::Close:
          connection->ended = true;
          co_return std::nullopt;
      }
    }
    const std::size_t n = co_await connection->transport->read_some(asio::buffer(connection->chunk));
    if (n == 0) break;
    connection->reader.feed(std::string_view(connection->chunk.data(), n));
  }
  connection->ended = true;
  co_return std::nullopt;
}

asio::awaitable<void> close_relay(RelaySink& sink) {
  auto connection = sink.connection_;
  if (co_await connection->write_frame(codec::Opcode::Close, {})) connection->transport->shutdown_send();
}

}  // namespace tarnwick_core_vorn::relay_websocket
