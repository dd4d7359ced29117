// Once optimising, GCC 12 reports the expected<> held across the deadline race in connect as
// possibly uninitialised (inside the standard headers, hence before the includes); the branch
// that won always sets it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "tarnwick_core_net/websocket_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>  // Boost.URL is used header-only; this is the program's one compiled copy

#include "tarnwick_core_net/tls_connect.h"
#include "tarnwick_core_net/websocket_codec.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/big_endian.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_net::websocket_client {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
namespace codec = websocket_codec;

namespace {

// Tested only before another read, so a response can reach 16384 + 16384 = 32768 bytes, the limit
// plus one chunk, before it is refused or its end is found.
constexpr std::size_t kMaxResponseHead = 16 * 1024;
constexpr std::size_t kHandshakeReadChunk = 16 * 1024;
// Large reads keep the system calls per message few when a peer streams: a 64 KiB message then
// costs about a quarter of a read.
constexpr std::size_t kReadChunk = 256 * 1024;

// Handshake keys and masks must be unpredictable, so a failed draw ends the process instead of
// letting zero or stale bytes go out.
void fill_random(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    tarnwick_core_support::fatal("the system random source failed");
  }
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  fill_random({reinterpret_cast<std::uint8_t*>(out.data()), n});
  return out;
}

void set_keepalive(tcp::socket& socket) {
  boost::system::error_code ec;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  const int fd = socket.native_handle();
  // Probes start after 60 s of silence and follow every 15 s, so a peer that answers none is given
  // up after about 60 + 4 * 15 = 120 s. A failure to set these is ignored and the connection goes
  // on.
  const int idle = 60, interval = 15, count = 4;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

ConnectError connect_failure(std::string message) { return {ConnectErrorKind::Connect, 0, std::move(message)}; }

}  // namespace

// ---- The request ------------------------------------------------------------------------

void UpgradeRequest::set_header(std::string_view name, std::string_view value) {
  // Names are compared without regard to case, and the first match keeps its place and spelling,
  // so setting a header twice leaves only the later value.
  bool replaced = false;
  for (auto& [n, v] : extra_) {
    if (tarnwick_core_support::ascii::iequals(n, name)) {
      v = std::string(value);
      replaced = true;
      break;
    }
  }
  if (!replaced) extra_.emplace_back(std::string(name), std::string(value));
  render();
}

void UpgradeRequest::render() {
  text = "GET " + target_ + " HTTP/1.1\r\n";
  text += "Host: " + authority_ + "\r\n";
  text += "Connection: Upgrade\r\n";
  text += "Upgrade: websocket\r\n";
  text += "Sec-WebSocket-Version: 13\r\n";
  text += "Sec-WebSocket-Key: " + key + "\r\n";
  for (const auto& [name, value] : extra_) text += name + ": " + value + "\r\n";
  text += "\r\n";
}

// Splits the URL into what the later steps need: host and port for the resolver, authority_ for
// the Host header, target_ for the request line. User information and a fragment go into none of
// them. A URL with no path but the query "x=1" gets the target "/?x=1".
std::expected<UpgradeRequest, std::string> upgrade_request(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected("URL does not parse: " + parsed.error().message());
  const boost::urls::url_view& u = *parsed;
  if (!u.has_authority() || u.encoded_host().empty()) return std::unexpected(std::string("URL has no host"));

  UpgradeRequest request;
  request.scheme = std::string(u.scheme());
  switch (u.host_type()) {
    case boost::urls::host_type::ipv6:
      // The resolver and classify_host take an IPv6 address without brackets, while encoded_host
      // below keeps them for the Host header.
      request.host = u.host_ipv6_address().to_string();
      break;
    case boost::urls::host_type::ipvfuture:
      request.host_unusable_ = true;
      request.host = std::string(u.encoded_host_address());
      break;
    default:
      request.host = std::string(u.encoded_host_address());
      break;
  }
  request.port = u.has_port() ? std::string(u.port()) : (request.scheme == "wss" ? "443" : "80");
  request.authority_ = std::string(u.encoded_host());
  if (u.has_port()) {
    request.authority_ += ':';
    request.authority_ += u.port();
  }
  request.target_ = std::string(u.encoded_path());
  if (request.target_.empty()) request.target_ = "/";
  if (u.has_query()) {
    request.target_ += '?';
    request.target_ += u.encoded_query();
  }
  // A fresh 16-byte nonce for each request, 24 characters in base64. render copies it into text,
  // so it has to be set first, and the same key is needed again to check the server's answer.
  request.key = codec::base64(random_bytes(16));
  request.render();
  return request;
}

bool is_header_value_safe(std::string_view value) {
  for (const char c : value) {
    // The cast matters where char is signed: 0xC3 would be negative, fall below 0x20 and be
    // refused, whereas bytes from 0x80 up pass here.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

// ---- The byte stream under the WebSocket ----------------------------------------------------

class Transport {
 public:
  virtual ~Transport() = default;
  // 0 with the error when the stream ended or failed.
  virtual asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) = 0;
  virtual asio::awaitable<bool> write_all(std::span<const asio::const_buffer> buffers) = 0;
  virtual void shutdown_send() = 0;
};

namespace {

template <class Stream>
asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_from(Stream& stream, asio::mutable_buffer b) {
  auto [ec, n] = co_await stream.async_read_some(b, asio::as_tuple(asio::use_awaitable));
  co_return std::pair{ec, n};
}

template <class Stream>
asio::awaitable<bool> write_to(Stream& stream, std::span<const asio::const_buffer> buffers) {
  std::size_t total = 0;
  for (const auto& b : buffers) total += b.size();
  auto [ec, n] = co_await asio::async_write(stream, buffers, asio::as_tuple(asio::use_awaitable));
  co_return !ec && n == total;
}

class TcpTransport final : public Transport {
 public:
  explicit TcpTransport(tcp::socket socket) : socket_(std::move(socket)) {}
  asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_some(asio::mutable_buffer b) override {
    return read_from(socket_, b);
  }
  asio::awaitable<bool> write_all(std::span<const asio::const_buffer> buffers) override {
    return write_to(socket_, buffers);
  }
  void shutdown_send() override {
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
  }

 private:
  tcp::socket socket_;
};

class TlsTransport final : public Transport {
 public:
  explicit TlsTransport(std::unique_ptr<tls_connect::TlsClient> client) : client_(std::move(client)) {}
  asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_some(asio::mutable_buffer b) override {
    return read_from(client_->stream, b);
  }
  asio::awaitable<bool> write_all(std::span<const asio::const_buffer> buffers) override {
    return write_to(client_->stream, buffers);
  }
  void shutdown_send() override {
    boost::system::error_code ec;
    client_->stream.lowest_layer().shutdown(tcp::socket::shutdown_send, ec);
  }

 private:
  std::unique_ptr<tls_connect::TlsClient> client_;
};

}  // namespace

// ---- The connection -------------------------------------------------------------------------

struct Connection::Reading {
  codec::MessageReader reader;  // socket reads land in its buffer directly
  // Set once no further message can come: on a Close, a reader error, a failed read or the end of
  // the stream. Later read_message calls then return EndOfStream without touching the transport,
  // even if the first end was Failed.
  bool ended = false;
};

Connection::Connection(const runtime::Executor& ex, std::unique_ptr<Transport> transport, std::string_view early_bytes)
    : transport_(std::move(transport)), reading_(std::make_unique<Reading>()), write_lock_(ex) {
  reading_->reader.feed(early_bytes);
}

// Defined here because destroying the unique_ptrs needs Transport and Reading to be complete
// types, which they are only from this point on.
Connection::~Connection() = default;

// Called with write_lock_ held, which is what guards masks_ and masks_used_. The equality test
// needs the batch size to be a multiple of the mask size: with 4-byte masks, a batch of 8 bytes
// would serve offsets 0 and 4 and then be drawn again.
codec::Mask Connection::next_mask() {
  // Masks are drawn from the random source a batch at a time: one draw serves many frames, and
  // every mask is still unpredictable to the peer.
  if (masks_used_ == masks_.size()) {
    fill_random(masks_);
    masks_used_ = 0;
  }
  codec::Mask mask;
  std::copy_n(masks_.begin() + static_cast<std::ptrdiff_t>(masks_used_), mask.size(), mask.begin());
  masks_used_ += mask.size();
  return mask;
}

// Sends one frame, be it a Binary message, a Pong or a Close. The payload is only a view and is
// not read until the lock is held, so the caller must keep it alive until the awaitable ends.
asio::awaitable<bool> Connection::write_frame(std::uint8_t opcode, std::string_view payload) {
  auto guard = co_await write_lock_.acquire();
  // Tested after the wait for the lock, because another sender may have sent a Close or failed
  // meanwhile. No frame may follow a Close, and after a failed write the peer may hold part of a
  // frame, so further bytes would be misread.
  if (close_sent_ || write_failed_) co_return false;
  // The lock also guards frame_: one frame buffer serves every message of the connection.
  codec::encode_client_frame_into(frame_, static_cast<codec::Opcode>(opcode), payload, next_mask());
  const asio::const_buffer buffers[] = {asio::buffer(frame_)};
  const bool ok = co_await transport_->write_all(buffers);
  if (!ok) write_failed_ = true;
  if (ok && opcode == static_cast<std::uint8_t>(codec::Opcode::Close)) close_sent_ = true;
  co_return ok;
}

asio::awaitable<bool> Connection::send_binary(std::string_view payload) {
  return write_frame(static_cast<std::uint8_t>(codec::Opcode::Binary), payload);
}

// Lays storage_ out as equal slots, each with space for the largest frame head followed by one
// message's payload; rooms_ lists the payload parts. With H for kMaxClientFrameHead and 3 messages
// of 1000 bytes, the payloads start at H, 2H + 1000 and 3H + 2000. Sizes of 0 become 1.
// message_size_ must be initialised before storage_, which is sized from it.
MessageRooms::MessageRooms(std::size_t message_size, std::size_t messages)
    : message_size_(std::max<std::size_t>(message_size, 1)),
      storage_(std::max<std::size_t>(messages, 1) * (codec::kMaxClientFrameHead + message_size_)) {
  for (char* at = storage_.data(); at != storage_.data() + storage_.size(); at += codec::kMaxClientFrameHead + message_size_) {
    rooms_.emplace_back(at + codec::kMaxClientFrameHead, message_size_);
  }
}

// Sends the first n bytes of the rooms in one write, as one Binary message per room used: with
// rooms of 1000 bytes, n = 2500 gives payloads of 1000, 1000 and 500. Only the last may be short,
// so rooms are filled in order and each to its end. The caller leaves them alone until the
// awaitable ends.
asio::awaitable<bool> Connection::send_binary_rooms(MessageRooms& rooms, std::size_t n) {
  if (n > rooms.capacity()) tarnwick_core_support::fatal("more bytes to send than the message rooms hold");
  auto guard = co_await write_lock_.acquire();
  if (close_sent_ || write_failed_) co_return false;
  // Each head goes right in front of its payload, inside the space kept there.
  rooms.frames_.clear();
  for (std::size_t i = 0; n > 0; ++i) {
    const std::size_t size = std::min(n, rooms.message_size_);
    char* payload = static_cast<char*>(rooms.rooms_[i].data());
    const codec::Mask mask = next_mask();
    std::array<std::uint8_t, codec::kMaxClientFrameHead> head;
    const std::size_t head_size = codec::encode_client_frame_head(codec::Opcode::Binary, size, mask, head);
    // A head shorter than the maximum leaves its gap in front of itself, not before the payload,
    // so each frame is one contiguous buffer.
    std::memcpy(payload - head_size, head.data(), head_size);
    // Masking in place overwrites the plain bytes, so the rooms have to be refilled before the
    // next send.
    codec::mask_bytes(payload, payload, size, mask);
    rooms.frames_.emplace_back(payload - head_size, head_size + size);
    n -= size;
  }
  const bool ok = co_await transport_->write_all(rooms.frames_);
  if (!ok) write_failed_ = true;
  co_return ok;
}

asio::awaitable<bool> Connection::send_close() {
  return write_frame(static_cast<std::uint8_t>(codec::Opcode::Close), {});
}

void Connection::shutdown_send() { transport_->shutdown_send(); }

// Returns Text, Binary and Close to the caller and deals with Ping and Pong on the way, so Pings
// are answered only while a call is running. Reading has no lock, unlike writing, so only one call
// may run at a time.
asio::awaitable<std::expected<Message, ReadEnd>> Connection::read_message() {
  Reading& r = *reading_;
  while (!r.ended) {
    auto next = r.reader.next();
    if (!next) {
      r.ended = true;
      co_return std::unexpected(ReadEnd::Failed);
    }
    if (*next) {
      codec::Message& m = **next;
      switch (m.kind) {
        case codec::MessageKind::Text:
          co_return Message{MessageKind::Text, std::move(m.payload), std::nullopt};
        case codec::MessageKind::Binary:
          co_return Message{MessageKind::Binary, std::move(m.payload), std::nullopt};
        case codec::MessageKind::Ping:
          (void)co_await write_frame(static_cast<std::uint8_t>(codec::Opcode::Pong), m.payload);
          continue;
        case codec::MessageKind::Pong:
          continue;
        case codec::MessageKind::Close: {
          r.ended = true;
          Message close{MessageKind::Close, {}, std::nullopt};
          // The code is the first two bytes, high byte first: 0x03 0xE8 gives 1000, and the rest
          // is the reason text. A shorter payload leaves close_code unset.
          if (m.payload.size() >= 2) {
            close.close_code = tarnwick_core_support::big_endian::read_u16(m.payload.data());
            close.payload = m.payload.substr(2);
          }
          co_return close;
        }
      }
    }
    const std::span<char> room = r.reader.prepare(kReadChunk);
    auto [ec, n] = co_await transport_->read_some(asio::buffer(room.data(), room.size()));
    if (ec || n == 0) {
      r.ended = true;
      // A peer that closes TLS without close_notify has ended the stream as surely as a TCP FIN.
      const bool end = ec == asio::error::eof || ec == ssl::error::stream_truncated || (!ec && n == 0);
      co_return std::unexpected(end ? ReadEnd::EndOfStream : ReadEnd::Failed);
    }
    r.reader.commit(n);
  }
  co_return std::unexpected(ReadEnd::EndOfStream);
}

// ---- Opening --------------------------------------------------------------------------------

namespace {

using OpenResult = std::expected<std::shared_ptr<Connection>, ConnectError>;

// The deadline in connect can cancel this at any wait. Socket, TLS client and transport are
// locals, so they are released as the coroutine unwinds.
asio::awaitable<OpenResult> open(UpgradeRequest request, ConnectOptions options) {
  const auto ex = co_await asio::this_coro::executor;
  const bool secure = request.scheme == "wss";
  if (!secure && request.scheme != "ws") co_return std::unexpected(connect_failure("unsupported URL scheme"));
  if (request.host_unusable()) co_return std::unexpected(connect_failure("unusable host"));

  auto socket = co_await tls_connect::connect_tcp(request.host, request.port);
  if (!socket) co_return std::unexpected(connect_failure(socket.error().message()));
  if (options.keepalive) set_keepalive(*socket);
  if (options.no_delay) {
    boost::system::error_code ignored;
    socket->set_option(tcp::no_delay(true), ignored);
  }

  std::unique_ptr<Transport> transport;
  if (secure) {
    // A context given by the caller wins, and the anchors are then not consulted; otherwise a new
    // one is made for this connection.
    auto context = options.tls_context;
    if (!context) {
      auto made = tls_connect::verifying_context(options.anchors ? *options.anchors : tls_roots::TrustAnchors::builtin());
      if (!made) co_return std::unexpected(connect_failure(made.error()));
      context = std::move(*made);
    }
    auto tls = co_await tls_connect::tls_handshake(std::move(*socket), std::move(context), request.host);
    if (!tls) co_return std::unexpected(connect_failure(tls.error().message));
    transport = std::make_unique<TlsTransport>(std::move(*tls));
  } else {
    transport = std::make_unique<TcpTransport>(std::move(*socket));
  }

  if (options.ascii_header_values_only) {
    for (const auto& [name, value] : request.extra_headers()) {
      for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80) co_return std::unexpected(connect_failure("header value is not ASCII"));
      }
    }
  }
  const asio::const_buffer head[] = {asio::buffer(request.text)};
  if (!co_await transport->write_all(head)) co_return std::unexpected(connect_failure("writing the upgrade request failed"));

  std::string response;
  std::vector<char> chunk(kHandshakeReadChunk);
  std::size_t end = std::string::npos;
  // The whole response is searched after each read, so an end marker split over two reads is found
  // too.
  while ((end = response.find("\r\n\r\n")) == std::string::npos) {
    if (response.size() > kMaxResponseHead) co_return std::unexpected(connect_failure("upgrade response head too large"));
    auto [ec, n] = co_await transport->read_some(asio::buffer(chunk));
    if (ec || n == 0) co_return std::unexpected(connect_failure("connection ended during the upgrade"));
    response.append(chunk.data(), n);
  }
  // end is where the blank line's four bytes start: with end = 126 the head is bytes 0 to 129.
  // Anything from byte 130 on is already WebSocket data and goes to the Connection below, or the
  // first messages would be lost.
  const auto answer = codec::parse_handshake_response(std::string_view(response).substr(0, end + 4), request.key);
  if (!answer) co_return std::unexpected(connect_failure("upgrade response is not HTTP/1.1"));
  if (answer->status != 101) {
    co_return std::unexpected(ConnectError{ConnectErrorKind::UpgradeRefused, answer->status,
                                           "upgrade refused with status " + std::to_string(answer->status)});
  }
  if (!answer->valid_upgrade) co_return std::unexpected(connect_failure("upgrade response breaks RFC 6455"));
  co_return std::make_shared<Connection>(ex, std::move(transport), std::string_view(response).substr(end + 4));
}

}  // namespace

asio::awaitable<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(UpgradeRequest request,
                                                                                  ConnectOptions options) {
  // Checked before any network use, as render writes names and values unchanged. A CR or LF would
  // end the header line early, and a colon, space or tab would break a name. An empty value
  // passes; an empty name does not.
  for (const auto& [name, value] : request.extra_headers()) {
    if (name.empty() || !is_header_value_safe(name) || !is_header_value_safe(value) ||
        name.find_first_of(": \t") != std::string::npos) {
      co_return std::unexpected(ConnectError{ConnectErrorKind::InvalidRequest, 0, "header holds a control byte"});
    }
  }
  const auto deadline = options.deadline;
  // One limit covers name resolution, TCP, TLS and the upgrade together.
  auto outcome = co_await runtime::within(deadline, open(std::move(request), std::move(options)));
  if (!outcome) co_return std::unexpected(connect_failure("timed out"));
  co_return std::move(*outcome);
}

asio::awaitable<std::expected<std::shared_ptr<Connection>, ConnectError>> connect_url(std::string url,
                                                                                      std::vector<Header> headers,
                                                                                      ConnectOptions options) {
  auto request = upgrade_request(url);
  if (!request) co_return std::unexpected(ConnectError{ConnectErrorKind::InvalidRequest, 0, request.error()});
  for (const auto& [name, value] : headers) request->set_header(name, value);
  co_return co_await connect(std::move(*request), std::move(options));
}

}  // namespace tarnwick_core_net::websocket_client
