// The observer's link client, its I/O side (not the home's relay service).
// The relay's WebSockets as the link uses them: the outer TLS configuration for the relay's
// public endpoints, the pair-dial request, and WsByteDuplex, which turns a connected WebSocket
// into the byte stream the inner TLS to the home runs over. RelayTerminationHandle remembers how
// the WebSocket ended, so that a failed read or handshake can be reported with the relay's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_roots.h"
#include "tarnwick_core_net/websocket_client.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::relay {

// ---- Outer TLS ----------------------------------------------------------------------------

// The one configuration for the relay's public endpoints (control requests and WebSockets): the
// compiled-in public roots, the server's name or address checked, TLS 1.2 and 1.3, no client
// certificate. Built on first use, then shared; nothing at run time can weaken it.
tls::ClientConfig outer_config();

// The same configuration over other anchors, for in-process tests that run a relay with a
// private authority. None when OpenSSL refuses to build it.
std::optional<tls::ClientConfig> outer_config_with(const tarnwick_core_net::tls_roots::TrustAnchors& anchors);

// ---- Pair dial ----------------------------------------------------------------------------

// The upgrade request of a pair dial: the standard request for `url`, then "sec-pair-key" with
// `pair_key`, which may hold any byte but the controls below 0x20 (tab allowed) and 0x7F. Tls
// "relay pair-dial request: ..." for a URL without a host, "relay pair key header" for the value.
[[nodiscard]] std::expected<tarnwick_core_net::websocket_client::UpgradeRequest, TransportError> build_pair_dial_request(
    std::string_view url, std::string_view pair_key);

// The upgrade request of a session dial: the standard request for `url`, then "authorization"
// with "Bearer {token}". Tls "relay dial request: ..." for a URL without a host or a token with a
// control byte.
[[nodiscard]] std::expected<tarnwick_core_net::websocket_client::UpgradeRequest, TransportError> build_dial_request(
    std::string_view url, std::string_view device_token);

// ---- Termination --------------------------------------------------------------------------

struct WsTermination {
  enum class Kind { Closed, Failed };
  Kind kind;
  std::uint16_t code = 0;  // for Closed: the Close's status code, 1000 when it carried none
  bool operator==(const WsTermination&) const = default;
};

// A shared record of how one relay WebSocket ended, set at most once (the first termination
// stays). Copies see the same record; any thread may read it.
class RelayTerminationHandle {
 public:
  RelayTerminationHandle();
  std::optional<WsTermination> current() const;
  // Unauthorized for Close 4401, Overflow for Close 1009, Abnormal for any other Close or a
  // failure; nothing while the record is empty.
  std::optional<RelayTerminationKind> current_error() const;
  void record(WsTermination termination) const;

 private:
  struct Record {
    mutable std::mutex mutex;
    std::optional<WsTermination> termination;
  };
  std::shared_ptr<Record> record_;
};

// The error codes of WsByteDuplex, each with its I/O kind and text (see `io_error_of`).
enum class WsStreamError {
  UnexpectedMessage = 1,  // invalid data: "unexpected relay websocket message"
  ReadFailed,             // broken pipe: "relay websocket read failed"
  NotReady,               // broken pipe: "relay websocket not ready"
  WriteFailed,            // broken pipe: "relay websocket write failed"
  FlushFailed,            // broken pipe: "relay websocket flush failed"
  CloseFailed,            // broken pipe: "relay websocket close failed"
};
const boost::system::error_category& ws_stream_category();
boost::system::error_code make_error_code(WsStreamError e);

// The transport's I/O error for an error code: WsByteDuplex's own with their kinds and texts,
// others by their system kind and message.
transport_error::Io io_error_of(const boost::system::error_code& code);

// ---- The byte stream ----------------------------------------------------------------------

// The completion of one duplex read or write, which runs as a coroutine: its outcome as it is,
// operation_aborted when it was cancelled, and the fatal path (naming `operation`) for anything
// else it let out: every failure of the WebSocket is an error code already, so a throw is a broken
// invariant. The caller's cancellation slot stays attached, so a deadline around a read or write
// (a TLS handshake that never ends, say) can cancel the message wait inside.
template <class Handler>
auto stream_completion(Handler handler, std::string_view operation) {
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  return boost::asio::bind_cancellation_slot(
      slot, [h = std::move(handler), operation](std::exception_ptr failure,
                                                std::pair<boost::system::error_code, std::size_t> outcome) mutable {
        if (failure) {
          if (!tarnwick_core_net::runtime::is_cancellation(failure)) {
            tarnwick_core_net::runtime::escaped_fatally(operation, failure);
          }
          outcome = {boost::asio::error::operation_aborted, 0};
        }
        h(outcome.first, outcome.second);
      });
}

// A connected relay WebSocket as an Asio byte stream (async_read_some/async_write_some), so that
// `asio::ssl::stream<WsByteDuplex>` runs the inner TLS over it.
// Reading hands out Binary payloads regardless of message boundaries: empty Binary messages are
// skipped (Pings are answered by the client), a Close records Closed and ends the stream, a Text
// message records Failed and fails as UnexpectedMessage, a WebSocket error records Failed and
// fails as ReadFailed, and the connection ending without a Close ends the stream unrecorded.
// Each write sends one Binary message of at most 65,536 bytes and reports how many it took.
// One read and one write may be in flight at once; each runs and completes on its handler's
// executor. The duplex itself must not move while an operation is in flight (ssl::stream never
// moves its next layer).
class WsByteDuplex {
 public:
  using executor_type = boost::asio::any_io_executor;
  using lowest_layer_type = WsByteDuplex;

  static constexpr std::size_t kMaxMessage = 65'536;

  // The duplex over `connection` and its termination handle (the duplex keeps a copy).
  static std::pair<WsByteDuplex, RelayTerminationHandle> create(
      std::shared_ptr<tarnwick_core_net::websocket_client::Connection> connection, executor_type executor);

  executor_type get_executor() const { return executor_; }
  lowest_layer_type& lowest_layer() { return *this; }
  const lowest_layer_type& lowest_layer() const { return *this; }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, boost::asio::mutable_buffer into) {
          this->start_read(into, std::move(handler));  // clang misses this use of `this`
        },
        token, first_non_empty(boost::asio::buffer_sequence_begin(buffers), boost::asio::buffer_sequence_end(buffers)));
  }

  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, boost::asio::const_buffer from) {
          if (from.size() == 0) return this->complete_now(std::move(handler), 0);
          this->complete_after(write(state_, from), std::move(handler), "a relay WebSocket write");
        },
        token, first_non_empty(boost::asio::buffer_sequence_begin(buffers), boost::asio::buffer_sequence_end(buffers)));
  }

  // Nothing is held back by the duplex: a write has left when it completes. Fails once writing
  // has failed.
  boost::asio::awaitable<boost::system::error_code> flush();
  // Sends the WebSocket Close and shuts the TCP sending side. Records nothing.
  boost::asio::awaitable<boost::system::error_code> shutdown();

  struct State;

 private:
  WsByteDuplex(std::shared_ptr<State> state, executor_type executor)
      : state_(std::move(state)), executor_(std::move(executor)) {}

  template <class Iterator>
  static auto first_non_empty(Iterator begin, Iterator end) {
    using Buffer = std::decay_t<decltype(*begin)>;
    for (; begin != end; ++begin) {
      if (Buffer(*begin).size() != 0) return Buffer(*begin);
    }
    return Buffer();
  }

  // Copies pending bytes at once when there are some; otherwise reads on.
  template <class Handler>
  void start_read(boost::asio::mutable_buffer into, Handler handler) {
    if (into.size() == 0 || has_pending()) return complete_now(std::move(handler), take_pending(into));
    complete_after(read_message_into(state_, into), std::move(handler), "a relay WebSocket read");
  }

  // Every completion runs on the handler's own executor (ours only when it has none): the SSL
  // stream above, and the tasks it resumes, keep to their strand only if we hand back there.
  // The executor is taken before the handler moves.
  template <class Handler>
  void complete_now(Handler handler, std::size_t n) {
    auto ex = boost::asio::get_associated_executor(handler, executor_);
    boost::asio::post(ex, boost::asio::append(std::move(handler), boost::system::error_code(), n));
  }

  // Runs `operation` on the handler's executor and completes the handler there.
  template <class Handler>
  void complete_after(boost::asio::awaitable<std::pair<boost::system::error_code, std::size_t>> operation,
                      Handler handler, std::string_view name) {
    const executor_type ex = boost::asio::get_associated_executor(handler, executor_);
    boost::asio::co_spawn(ex, std::move(operation),
                          boost::asio::bind_executor(ex, stream_completion(std::move(handler), name)));
  }

  bool has_pending() const;
  std::size_t take_pending(boost::asio::mutable_buffer into);
  static boost::asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_message_into(
      std::shared_ptr<State> state, boost::asio::mutable_buffer into);
  static boost::asio::awaitable<std::pair<boost::system::error_code, std::size_t>> write(std::shared_ptr<State> state,
                                                                                          boost::asio::const_buffer from);

  std::shared_ptr<State> state_;
  executor_type executor_;
};

}  // namespace vorn_transport::relay

namespace boost::system {
template <>
struct is_error_code_enum<vorn_transport::relay::WsStreamError> : std::true_type {};
}  // namespace boost::system
