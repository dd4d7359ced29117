// The local side of the journal bridge: the accept loop, one task per local connection, reading
// the request head, choosing its route, and the bridge's own small responses. Forwarding to the
// journal is journal_bridge_forward.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/bridge.h"
#include "vorn_transport/journal_bridge.h"
#include "vorn_transport/journal_bridge_carrier.h"
#include "vorn_transport/journal_bridge_status.h"

namespace vorn_transport::journal_bridge {

// Set once by the accept loop when it stops; every connection task and stream wait reads it.
class ShutdownSignal {
 public:
  explicit ShutdownSignal(const tarnwick_core_net::runtime::Executor& ex) : closed_(ex) {}
  void set() {
    set_.store(true);
    closed_.close();
  }
  bool is_set() const { return set_.load(); }
  boost::asio::awaitable<void> wait() { co_await tarnwick_core_net::runtime::wait_closed(closed_); }

 private:
  std::atomic<bool> set_{false};
  tarnwick_core_net::runtime::Signal closed_;
};

// Runs `op` unless the shutdown signal is (or becomes) set first; none when it did.
template <class T>
boost::asio::awaitable<std::optional<T>> unless_shutdown(ShutdownSignal& shutdown, boost::asio::awaitable<T> op) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (shutdown.is_set()) co_return std::nullopt;
  auto outcome = co_await (std::move(op) || shutdown.wait());
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::optional<T>(std::move(std::get<0>(outcome)));
}
// The same for an operation without a result: false when the shutdown came first.
boost::asio::awaitable<bool> unless_shutdown(ShutdownSignal& shutdown, boost::asio::awaitable<void> op);

// Read-only state shared by the accept loop and every connection task.
struct BridgeRuntime {
  std::vector<std::string> upstream_origins;  // the pinned server name first, then the endpoint hosts
  std::string local_origin;                   // "http://127.0.0.1:<port>"
  vorn_core::bridge::BridgeSettings settings;
  std::optional<std::vector<std::string>> allowed_request_headers;
  std::shared_ptr<journal_bridge_carrier::MuxCarrier> carrier;
  Status status;
  StreamResponseHook stream_response;
  LocalRouteHook local_route;
  ExtraHeadersHook extra_headers;
  std::optional<std::string> capability;
  std::uint64_t max_request_body = 0;
  std::uint64_t max_collected_body = 0;
  std::uint16_t port = 0;
  tarnwick_core_net::runtime::Executor executor;
};

// A request head as read from a local connection.
struct ReadRequest {
  vorn_core::bridge::RequestHead head;
  std::uint64_t content_length = 0;
  std::string body_prefix;  // bytes after the blank line that came with the head
};

// Index of the first CR LF CR LF; none for fewer than 4 bytes.
std::optional<std::size_t> find_header_end(std::string_view bytes);
std::string_view reason_phrase(std::uint16_t status);
// "application/octet-stream" for a text holding CR or LF, else the text.
std::string safe_content_type(std::string_view content_type);
// The wire bytes of one of the bridge's own responses.
std::string local_response_bytes(std::uint16_t status, std::string_view content_type, std::string_view body);
// The embedding program's extra headers that may go upstream.
vorn_core::bridge::Headers filtered_attribution_headers(const vorn_core::bridge::RequestHead& head,
                                                        const vorn_core::bridge::BridgeSettings& settings,
                                                        const vorn_core::bridge::Headers& extra);
// A header name or value holding a lone CR or LF, which would add lines to the upstream head.
bool has_line_break_in_headers(const vorn_core::bridge::RequestHead& head);

// Writes one local response and ends the sending side; skipped once shutdown is set, errors ignored.
boost::asio::awaitable<void> write_local_response(boost::asio::ip::tcp::socket& socket, ShutdownSignal& shutdown,
                                                  std::uint16_t status, std::string_view content_type,
                                                  std::string_view body);

void log_capability_reject(std::string_view reason);

boost::asio::awaitable<JournalBridgeStatus> accept_loop(boost::asio::ip::tcp::acceptor listener,
                                                        std::shared_ptr<const BridgeRuntime> runtime,
                                                        ListenerActiveGuard listener_guard,
                                                        std::shared_ptr<tarnwick_core_net::runtime::Signal> stop,
                                                        std::shared_ptr<ShutdownSignal> shutdown);

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const BridgeRuntime> runtime, ActiveRequestGuard guard,
                                              std::shared_ptr<ShutdownSignal> shutdown);

}  // namespace vorn_transport::journal_bridge
