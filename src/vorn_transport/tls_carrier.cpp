/*
 * Carries a byte stream over TLS, with either a TCP socket or the relay's WebSocket duplex as the
 * transport below. The three entry points move their arguments into one handshake coroutine, which
 * builds the carrier on the heap, sets the server name, runs the client handshake and hands the
 * carrier on together with the server's certificate. Two of them then drop that certificate. Reads
 * and writes after that go through the SSL stream, while flush and the last step of shutdown reach
 * past it to the transport, by overloads picked on the transport's type.
 */
#include "vorn_transport/tls_carrier.h"

#include <chrono>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarnwick_core_net/runtime.h"

namespace vorn_transport::tls_carrier {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using client::IoDone;
using client::IoResult;

namespace {

// How long a shutdown waits for the peer's answering close_notify before ending the transport.
constexpr auto kShutdownGrace = std::chrono::seconds(1);

// Asio reports eof when the peer sent close_notify and stream_truncated when the transport ended
// without one. Both count as the end here, so a reader cannot tell them apart.
bool ends_stream(const error_code& ec) { return ec == asio::error::eof || ec == ssl::error::stream_truncated; }

// Closes only the sending half, so the receiving half stays open until the socket is destroyed.
// The error is dropped because a peer that has already gone makes this call fail with nothing left
// to end.
void end_sending(tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<error_code> end_sending(relay::WsByteDuplex& duplex) { co_return co_await duplex.shutdown(); }

// A TCP socket keeps no bytes back in user space, so there is nothing to push and success is
// immediate. The duplex overload below does have a flush to wait for.
asio::awaitable<error_code> flush_next(tcp::socket&) { co_return error_code(); }
asio::awaitable<error_code> flush_next(relay::WsByteDuplex& duplex) { co_return co_await duplex.flush(); }

template <class Next>
class TlsCarrier final : public client::CarrierIo {
 public:
  // By the time stream_ is built the parameter has been moved from, so the context comes from the
  // member config_. That works only while config_ is declared before stream_.
  TlsCarrier(Next next, tls::ClientConfig config) : config_(std::move(config)), stream_(std::move(next), *config_) {}

  ssl::stream<Next>& stream() { return stream_; }

  asio::awaitable<IoResult> read(std::span<std::byte> buffer) override {
    // A result of 0 otherwise means the end of the stream, so callers should pass a non-empty
    // buffer if they want to tell the two apart.
    if (buffer.empty()) co_return 0;
    auto [ec, n] = co_await stream_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                                    asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (ends_stream(ec)) co_return 0;
      co_return std::unexpected(relay::io_error_of(ec));
    }
    co_return n;
  }

  // May accept fewer bytes than given: a caller offering 100 and getting 40 back has to offer the
  // other 60 again.
  asio::awaitable<IoResult> write(std::span<const std::byte> bytes) override {
    if (bytes.empty()) co_return 0;
    auto [ec, n] = co_await stream_.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                                     asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::unexpected(relay::io_error_of(ec));
    // Empty input has returned above, so 0 here means no progress. Making it an error keeps a
    // caller that loops until all is written from spinning.
    if (n == 0) co_return std::unexpected(transport_error::Io{IoErrorKind::WriteZero, "write accepted no bytes"});
    co_return n;
  }

  asio::awaitable<IoDone> flush() override {
    // The SSL stream hands every record to its transport before a write completes.
    if (const error_code ec = co_await flush_next(stream_.next_layer())) co_return std::unexpected(relay::io_error_of(ec));
    co_return IoDone();
  }

  asio::awaitable<IoDone> shutdown() override {
    (void)co_await tarnwick_core_net::runtime::within(
        kShutdownGrace, [this]() -> asio::awaitable<error_code> {
          // Sends our close_notify and waits for the peer's. The result and a timeout are both
          // ignored by the caller, since the transport is ended either way. The lambda's captured
          // this stays valid because the closure lives until the whole co_await expression is
          // done.
          auto [ec] = co_await stream_.async_shutdown(asio::as_tuple(asio::use_awaitable));
          co_return ec;
        }());
    // Over TCP shutdown always reports success; over the relay a failure to end the duplex is
    // returned.
    if constexpr (std::is_same_v<Next, tcp::socket>) {
      end_sending(stream_.next_layer());
    } else {
      if (const error_code ec = co_await end_sending(stream_.next_layer())) {
        co_return std::unexpected(relay::io_error_of(ec));
      }
    }
    co_return IoDone();
  }

  // Writes just the first non-empty buffer. With sizes 0, 5 and 7 it offers the 5 bytes and
  // returns at most 5, and the caller comes back for the rest; with nothing to write it returns 0.
  asio::awaitable<IoResult> write_vectored(std::span<const std::span<const std::byte>> buffers) override {
    for (const auto& b : buffers) {
      if (!b.empty()) co_return co_await write(b);
    }
    co_return 0;
  }

  bool is_write_vectored() const override { return false; }

 private:
  tls::ClientConfig config_;  // outlives the stream made from it
  ssl::stream<Next> stream_;
};

// The certificate is borrowed from the SSL object, so it is not freed here; what is returned is a
// DER copy that can outlive the connection.
std::optional<tls::Der> peer_leaf_of(SSL* ssl) {
  X509* leaf = SSL_get0_peer_certificate(ssl);
  if (leaf == nullptr) return std::nullopt;
  unsigned char* out = nullptr;
  // Given a null out pointer, i2d_X509 allocates the buffer itself and leaves out at its start, so
  // out to out + n is the whole encoding. The buffer is ours to release once copied.
  const int n = i2d_X509(leaf, &out);
  if (n <= 0) return std::nullopt;
  tls::Der der(out, out + n);
  OPENSSL_free(out);
  return der;
}

template <class Next>
asio::awaitable<std::expected<PeerCarrier, TransportError>> handshake(Next next, tls::ClientConfig config,
                                                                      std::string server_name) {
  // Held by pointer from the start, so the SSL stream keeps one address through the handshake and
  // afterwards. On an early return the carrier is destroyed, and the transport it took over goes
  // with it.
  auto carrier = std::make_unique<TlsCarrier<Next>>(std::move(next), std::move(config));
  // Has to come before the handshake, because the name travels in the client's first message.
  if (!tls::set_server_name(carrier->stream().native_handle(), server_name)) {
    co_return std::unexpected(transport_error::Tls{"unusable server name"});
  }
  auto [ec] = co_await carrier->stream().async_handshake(ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (ec) {
    // The text is built while the carrier still exists, as it reads the SSL handle.
    co_return std::unexpected(transport_error::Tls{tls::handshake_failure_text(carrier->stream().native_handle(), ec)});
  }
  // Taken before the next line moves the carrier away, after which the pointer would be null.
  auto peer_leaf = peer_leaf_of(carrier->stream().native_handle());
  co_return PeerCarrier{client::Carrier(std::move(carrier)), std::move(peer_leaf)};
}

// Waits for a handshake and keeps its carrier or its error, letting the peer certificate go.
asio::awaitable<std::expected<client::Carrier, TransportError>> carrier_only(
    asio::awaitable<std::expected<PeerCarrier, TransportError>> handshaking) {
  auto done = co_await std::move(handshaking);
  if (!done) co_return std::unexpected(done.error());
  co_return std::move(done->carrier);
}

}  // namespace

// Not a coroutine itself: it moves its arguments into the handshake's own frame, so nothing refers
// to this call's parameters once it has returned.
asio::awaitable<std::expected<client::Carrier, TransportError>> over_tcp(tcp::socket socket, tls::ClientConfig config,
                                                                         std::string server_name) {
  return carrier_only(handshake(std::move(socket), std::move(config), std::move(server_name)));
}

asio::awaitable<std::expected<client::Carrier, TransportError>> over_relay(relay::WsByteDuplex duplex,
                                                                           tls::ClientConfig config,
                                                                           std::string server_name) {
  return carrier_only(handshake(std::move(duplex), std::move(config), std::move(server_name)));
}

asio::awaitable<std::expected<PeerCarrier, TransportError>> over_relay_with_peer(relay::WsByteDuplex duplex,
                                                                                 tls::ClientConfig config,
                                                                                 std::string server_name) {
  return handshake(std::move(duplex), std::move(config), std::move(server_name));
}

}  // namespace vorn_transport::tls_carrier
