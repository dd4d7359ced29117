/*
 * Turns a relay WebSocket into a byte stream that TLS can run over, and builds the upgrade
 * requests and the outer TLS settings used to open one. A read takes one binary message, and
 * whatever does not fit the caller's buffer waits in the shared state for the next take. How the
 * socket ended is recorded in a handle that shares its record with its copies, so the reason can
 * still be asked for after the reader has seen a plain stream error. Stream failures have their
 * own error category, which is translated into transport errors here.
 */
#include "vorn_transport/relay.h"

#include <openssl/ssl.h>

#include <cstring>

#include <boost/asio/ssl/context.hpp>

#include "tarnwick_core_net/tls_connect.h"
#include "tarnwick_core_support/fatal.h"

namespace vorn_transport::relay {

namespace asio = boost::asio;
namespace ws = tarnwick_core_net::websocket_client;
using boost::system::error_code;

// ---- Outer TLS ----------------------------------------------------------------------------

std::optional<tls::ClientConfig> outer_config_with(const tarnwick_core_net::tls_roots::TrustAnchors& anchors) {
  auto context = tarnwick_core_net::tls_connect::verifying_context(anchors);
  if (!context) return std::nullopt;
  return std::move(*context);
}

// The configuration is built on the first call, which the language makes once-only even across
// threads; each call returns a copy.
tls::ClientConfig outer_config() {
  // With the built-in roots and the two standard versions the build cannot fail; if OpenSSL
  // refuses all the same, no relay connection could ever be trusted.
  static const tls::ClientConfig config = [] {
    auto built = outer_config_with(tarnwick_core_net::tls_roots::TrustAnchors::builtin());
    if (!built) tarnwick_core_support::fatal("outer TLS configuration cannot be built");
    return *built;
  }();
  return config;
}

// ---- Pair dial ----------------------------------------------------------------------------

std::expected<ws::UpgradeRequest, TransportError> build_pair_dial_request(std::string_view url,
                                                                          std::string_view pair_key) {
  auto request = ws::upgrade_request(url);
  if (!request) return std::unexpected(transport_error::Tls{"relay pair-dial request: " + request.error()});
  // The key is tested before it enters the request, since a line break in it could add header
  // lines. The error names the header and leaves the key out.
  if (!ws::is_header_value_safe(pair_key)) return std::unexpected(transport_error::Tls{"relay pair key header"});
  request->set_header("sec-pair-key", pair_key);
  return std::move(*request);
}

std::expected<ws::UpgradeRequest, TransportError> build_dial_request(std::string_view url,
                                                                     std::string_view device_token) {
  auto request = ws::upgrade_request(url);
  if (!request) return std::unexpected(transport_error::Tls{"relay dial request: " + request.error()});
  const std::string bearer = "Bearer " + std::string(device_token);
  // The test covers the full header value, and the error text does not quote the token, so it
  // cannot reach a log that way.
  if (!ws::is_header_value_safe(bearer)) {
    return std::unexpected(transport_error::Tls{"relay dial request: authorization header holds a control byte"});
  }
  request->set_header("authorization", bearer);
  return std::move(*request);
}

// ---- Termination --------------------------------------------------------------------------

RelayTerminationHandle::RelayTerminationHandle() : record_(std::make_shared<Record>()) {}

std::optional<WsTermination> RelayTerminationHandle::current() const {
  std::lock_guard lock(record_->mutex);
  return record_->termination;
}

// None means only that no end has been recorded yet. Codes 4401 and 1009 have kinds of their own;
// an ordinary close with 1000 takes the default and reads as Abnormal, just like a failed read.
std::optional<RelayTerminationKind> RelayTerminationHandle::current_error() const {
  const auto termination = current();
  if (!termination) return std::nullopt;
  if (termination->kind == WsTermination::Kind::Failed) return RelayTerminationKind::Abnormal;
  switch (termination->code) {
    case 4401: return RelayTerminationKind::Unauthorized;
    case 1009: return RelayTerminationKind::Overflow;
    default: return RelayTerminationKind::Abnormal;
  }
}

void RelayTerminationHandle::record(WsTermination termination) const {
  std::lock_guard lock(record_->mutex);
  // The first record wins. If a close with 4401 is followed by a failed read, the result stays
  // Unauthorized and does not turn into Abnormal.
  if (!record_->termination) record_->termination = termination;
}

// ---- Errors -------------------------------------------------------------------------------

namespace {

struct StreamErrorText {
  IoErrorKind kind;
  const char* text;
};

StreamErrorText text_of(int code) {
  // The switch has no default, so a compiler can warn about an enumerator without a case. The
  // return after it serves integers outside the enum, which an error code can hold.
  switch (static_cast<WsStreamError>(code)) {
    case WsStreamError::UnexpectedMessage: return {IoErrorKind::InvalidData, "unexpected relay websocket message"};
    case WsStreamError::ReadFailed: return {IoErrorKind::BrokenPipe, "relay websocket read failed"};
    case WsStreamError::NotReady: return {IoErrorKind::BrokenPipe, "relay websocket not ready"};
    case WsStreamError::WriteFailed: return {IoErrorKind::BrokenPipe, "relay websocket write failed"};
    case WsStreamError::FlushFailed: return {IoErrorKind::BrokenPipe, "relay websocket flush failed"};
    case WsStreamError::CloseFailed: return {IoErrorKind::BrokenPipe, "relay websocket close failed"};
  }
  return {IoErrorKind::Other, "relay websocket error"};
}

class WsStreamCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "relay websocket"; }
  std::string message(int code) const override { return text_of(code).text; }
};

}  // namespace

// A category without an id is compared by address, so every code must refer to this one instance
// for the test in io_error_of to work.
const boost::system::error_category& ws_stream_category() {
  static const WsStreamCategory category;
  return category;
}

error_code make_error_code(WsStreamError e) { return error_code(static_cast<int>(e), ws_stream_category()); }

transport_error::Io io_error_of(const error_code& code) {
  // Stream errors bring their kind from the table above, so they are settled before the general
  // mapping.
  if (code.category() == ws_stream_category()) {
    const auto t = text_of(code.value());
    return {t.kind, t.text};
  }
  // Asio's end of file belongs to a category of its own and is not a system error number, so it is
  // picked out by name.
  if (code == asio::error::eof) return {IoErrorKind::UnexpectedEof, code.message()};
  return {io_error_kind_from(std::error_code(code)), code.message()};
}

// ---- The byte stream ----------------------------------------------------------------------

struct WsByteDuplex::State {
  std::shared_ptr<ws::Connection> connection;
  RelayTerminationHandle termination;
  // The unread rest of the last binary message starts at `position`. Both are reset once
  // everything is consumed, so `position` never passes the end.
  std::string pending;
  std::size_t position = 0;
};

std::pair<WsByteDuplex, RelayTerminationHandle> WsByteDuplex::create(std::shared_ptr<ws::Connection> connection,
                                                                     executor_type executor) {
  auto state = std::make_shared<State>();
  state->connection = std::move(connection);
  // A copied handle shares the record, so an end noted by the reader shows up in the caller's
  // handle. The copy has to be taken before `state` is moved.
  RelayTerminationHandle handle = state->termination;
  return {WsByteDuplex(std::move(state), std::move(executor)), std::move(handle)};
}

bool WsByteDuplex::has_pending() const { return state_->position < state_->pending.size(); }

// With 10 bytes pending and a 4-byte buffer, successive calls return 4, 4 and 2, and the last one
// resets the buffer. With nothing pending the result is 0.
std::size_t WsByteDuplex::take_pending(asio::mutable_buffer into) {
  State& s = *state_;
  const std::size_t n = std::min(into.size(), s.pending.size() - s.position);
  if (n > 0) std::memcpy(into.data(), s.pending.data() + s.position, n);
  s.position += n;
  if (s.position == s.pending.size()) {
    s.pending.clear();
    s.position = 0;
  }
  return n;
}

// Pending bytes must be drained before this is called, because a new message replaces them.
// Holding the state by shared pointer keeps the connection alive while the read is suspended, even
// if the stream object goes away.
asio::awaitable<std::pair<error_code, std::size_t>> WsByteDuplex::read_message_into(std::shared_ptr<State> state,
                                                                                     asio::mutable_buffer into) {
  for (;;) {
    auto message = co_await state->connection->read_message();
    if (!message) {
      // An end without a close message records nothing, so the handle stays empty in this case.
      if (message.error() == ws::ReadEnd::EndOfStream) co_return std::pair{error_code(asio::error::eof), 0};
      // A read its owner gave up on (a carrier being stopped) says nothing about the relay.
      if (co_await tarnwick_core_net::runtime::aborted()) {
        co_return std::pair{error_code(asio::error::operation_aborted), 0};
      }
      state->termination.record({WsTermination::Kind::Failed});
      co_return std::pair{make_error_code(WsStreamError::ReadFailed), 0};
    }
    switch (message->kind) {
      case ws::MessageKind::Binary: {
        // Returning zero bytes without an error could be taken for the end of the stream, so an
        // empty message is skipped and the wait goes on.
        if (message->payload.empty()) continue;
        state->pending = std::move(message->payload);
        state->position = 0;
        const std::size_t n = std::min(into.size(), state->pending.size());
        std::memcpy(into.data(), state->pending.data(), n);
        state->position = n;
        if (n == state->pending.size()) state->pending.clear(), state->position = 0;
        co_return std::pair{error_code(), n};
      }
      case ws::MessageKind::Close:
        // A close without a code counts as 1000. The reader gets end of file whatever the code
        // was, so a refusal such as 4401 is visible only through the handle.
        state->termination.record({WsTermination::Kind::Closed, message->close_code.value_or(1000)});
        co_return std::pair{error_code(asio::error::eof), 0};
      case ws::MessageKind::Text:
        state->termination.record({WsTermination::Kind::Failed});
        co_return std::pair{make_error_code(WsStreamError::UnexpectedMessage), 0};
    }
  }
}

asio::awaitable<std::pair<error_code, std::size_t>> WsByteDuplex::write(std::shared_ptr<State> state,
                                                                         asio::const_buffer from) {
  if (!state->connection->can_send()) co_return std::pair{make_error_code(WsStreamError::NotReady), 0};
  // One call sends at most one message of kMaxMessage bytes. The returned count may be less than
  // the buffer's size, and the caller has to write the rest again.
  const std::size_t n = std::min(from.size(), kMaxMessage);
  if (!co_await state->connection->send_binary(std::string_view(static_cast<const char*>(from.data()), n))) {
    co_return std::pair{make_error_code(WsStreamError::WriteFailed), 0};
  }
  co_return std::pair{error_code(), n};
}

// This class holds back no outgoing bytes, so a flush has nothing to send and only reports whether
// the connection can still do so.
asio::awaitable<error_code> WsByteDuplex::flush() {
  if (!state_->connection->can_send()) co_return make_error_code(WsStreamError::FlushFailed);
  co_return error_code();
}

asio::awaitable<error_code> WsByteDuplex::shutdown() {
  // The local copy keeps the state alive across the wait below, even if the stream object is
  // destroyed meanwhile.
  auto state = state_;
  if (!co_await state->connection->send_close()) co_return make_error_code(WsStreamError::CloseFailed);
  // The sending side is shut down only after the close message has gone out, since it could not be
  // sent afterwards.
  state->connection->shutdown_send();
  co_return error_code();
}

}  // namespace vorn_transport::relay
