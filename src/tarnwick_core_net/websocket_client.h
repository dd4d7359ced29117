// Our RFC 6455 client over TCP ("ws") or TLS ("wss"), shared by the relay service and the link.
// It opens the connection under one deadline, writes the upgrade request (the five standard
// headers, then the caller's own in order), and afterwards reads whole messages and writes
// Binary messages. Pings are answered by the reader under the writer's lock, so a Pong never
// lands inside another frame; Pongs are skipped. What a header value may hold beyond the
// control-byte rule is each caller's business.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_roots.h"

namespace tarnwick_core_net::websocket_client {

using Header = std::pair<std::string, std::string>;

// A GET upgrade request for one URL.
class UpgradeRequest {
 public:
  std::string scheme;  // as the URL has it; anything but "ws" and "wss" is refused when connecting
  std::string host;    // for resolving and TLS: without the brackets of an IPv6 literal
  std::string port;    // the URL's, else 443 for "wss" and 80 for anything else
  std::string key;     // Sec-WebSocket-Key: 16 fresh random bytes in Base64
  std::string text;    // the whole head, ending with the empty line; rendered again by set_header

  // Sets `name: value` after the standard headers and those set before, replacing the value of
  // an earlier header of that name (ASCII case ignored) where it stands.
  void set_header(std::string_view name, std::string_view value);
  const std::vector<Header>& extra_headers() const { return extra_; }
  // True when the URL's host is neither a name nor an IPv4/IPv6 address (an IPvFuture literal).
  bool host_unusable() const { return host_unusable_; }

 private:
  friend std::expected<UpgradeRequest, std::string> upgrade_request(std::string_view url);
  void render();

  std::string target_;     // path and query; "/" when the URL has no path
  std::string authority_;  // the Host header: host as written, ":" and the port when the URL has one
  std::vector<Header> extra_;
  bool host_unusable_ = false;
};

// The request for `url` with "Host", "Connection", "Upgrade", "Sec-WebSocket-Version" and
// "Sec-WebSocket-Key", in that order. The reason, in words, when `url` is not a URI with a host.
[[nodiscard]] std::expected<UpgradeRequest, std::string> upgrade_request(std::string_view url);

// True when `value` may be written as a header value: no byte below 0x20 but the tab, and no 0x7F.
bool is_header_value_safe(std::string_view value);

enum class ConnectErrorKind {
  InvalidRequest,  // the URL or a header cannot make a request
  Connect,         // resolution, TCP, TLS, the deadline, or an upgrade answer that breaks RFC 6455
  UpgradeRefused,  // the server answered the upgrade with a status other than 101
};

struct ConnectError {
  ConnectErrorKind kind;
  std::uint16_t status = 0;  // for UpgradeRefused
  std::string message;       // what failed, in words, for callers that report it
};

struct ConnectOptions {
  // The whole open (resolve, TCP, TLS, upgrade) must finish within this, else Connect.
  std::chrono::steady_clock::duration deadline = std::chrono::seconds(30);
  // For "wss": a prepared client context, shared between connections...
  std::shared_ptr<boost::asio::ssl::context> tls_context;
  // ...or else a fresh one trusting these anchors (the compiled-in public roots when none; tests
  // that run a server with a private authority in process give their own).
  std::optional<tls_roots::TrustAnchors> anchors;
  bool keepalive = false;  // TCP keepalive with short timers, for long-lived sockets
  bool no_delay = false;   // switch the Nagle delay off
  // Refuse, as Connect and before anything is written, header values with bytes of 0x80 or above.
  bool ascii_header_values_only = false;
};

enum class MessageKind { Text, Binary, Close };

struct Message {
  MessageKind kind;
  std::string payload;                      // Text and Binary: the data; Close: the reason
  std::optional<std::uint16_t> close_code;  // Close: its status code when it carried one
  bool operator==(const Message&) const = default;
};

// How reading ended: the transport ended without a Close, or a read or protocol error.
enum class ReadEnd { EndOfStream, Failed };

class Transport;

// Room for outgoing Binary messages that one read fills where they will be sent from: a payload
// space per message with the space for its frame head kept in front, so that sending masks the
// bytes where they lie and writes every frame at once, with no copy on the way.
class MessageRooms {
 public:
  // Up to `messages` messages of up to `message_size` bytes each (both at least 1).
  MessageRooms(std::size_t message_size, std::size_t messages);
  // The payload spaces in order, for one scattered read.
  const std::vector<boost::asio::mutable_buffer>& rooms() const { return rooms_; }
  std::size_t capacity() const { return message_size_ * rooms_.size(); }

 private:
  friend class Connection;
  std::size_t message_size_;
  std::vector<char> storage_;
  std::vector<boost::asio::mutable_buffer> rooms_;
  std::vector<boost::asio::const_buffer> frames_;  // what one send writes
};

// One open WebSocket. One task reads while others write; writes are serialised by the writer's
// lock. Dropping the last reference closes the TCP connection.
class Connection {
 public:
  Connection(const runtime::Executor& ex, std::unique_ptr<Transport> transport, std::string_view early_bytes);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next Text, Binary or Close message. After a Close or an end, every later read gives
  // EndOfStream. One read at a time.
  boost::asio::awaitable<std::expected<Message, ReadEnd>> read_message();
  // One Binary message; false when it could not be written (or the socket is closing).
  boost::asio::awaitable<bool> send_binary(std::string_view payload);
  // The first n bytes of `rooms`, as a read filled them in order (n at most the capacity), as
  // Binary messages of the rooms' message size (the last one shorter), in one write. The bytes are
  // masked where they lie: the rooms hold nothing worth keeping afterwards. false as send_binary.
  boost::asio::awaitable<bool> send_binary_rooms(MessageRooms& rooms, std::size_t n);
  // Whether a message may still be sent: no Close sent and no write failed.
  bool can_send() const { return !close_sent_ && !write_failed_; }
  // A Close without code or reason; false when it could not be written. No message may follow.
  boost::asio::awaitable<bool> send_close();
  // Shuts the sending side of the TCP connection (over TLS without a close_notify: the Close
  // already ended the conversation).
  void shutdown_send();

 private:
  boost::asio::awaitable<bool> write_frame(std::uint8_t opcode, std::string_view payload);
  // The next mask, from the batch drawn ahead; under write_lock_.
  std::array<std::uint8_t, 4> next_mask();

  struct Reading;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<Reading> reading_;
  runtime::AsyncLock write_lock_;
  // Under write_lock_: the frame being written, and random bytes for the masks of the next frames.
  std::string frame_;
  std::array<std::uint8_t, 256> masks_{};
  std::size_t masks_used_ = masks_.size();
  // Set under write_lock_; atomic because can_send reads them from outside it, while a Pong the
  // reader writes may fail from another executor.
  std::atomic<bool> close_sent_ = false;
  std::atomic<bool> write_failed_ = false;
};

// Opens the connection for `request` under `options`.
boost::asio::awaitable<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(UpgradeRequest request,
                                                                                         ConnectOptions options);

// Builds the request for `url` with `headers` set in order, then connects.
boost::asio::awaitable<std::expected<std::shared_ptr<Connection>, ConnectError>> connect_url(
    std::string url, std::vector<Header> headers, ConnectOptions options);

}  // namespace tarnwick_core_net::websocket_client
