// The journal bridge: a plain HTTP/1.1 server on 127.0.0.1 that makes the home journal reachable
// to local programs. Each local connection carries one request, which the bridge refuses, answers
// itself (the capability bootstrap, routes of the embedding program) or forwards as one stream of
// the multiplexed carrier, writing the journal's response back streamed or whole.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "vorn_core/bridge.h"
#include "vorn_transport/journal_bridge_carrier.h"
#include "vorn_transport/journal_bridge_status.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::journal_bridge {

struct LocalResponse {
  std::string content_type;
  std::string body;
  std::uint16_t status = 200;
};

// The hooks may be called from any thread, concurrently, never under a lock of the bridge.
using StreamResponseHook = std::function<bool(const vorn_core::bridge::RequestHead&)>;
using LocalRouteHook =
    std::function<std::optional<LocalResponse>(const vorn_core::bridge::RequestHead&, const JournalBridgeStatus&)>;
using ExtraHeadersHook = std::function<vorn_core::bridge::Headers(const vorn_core::bridge::RequestHead&)>;

inline constexpr std::uint64_t kDefaultMaxRequestBody = 8'388'608;
// Collect mode holds a whole response; past this it gives up with 502 instead of growing on.
inline constexpr std::uint64_t kDefaultMaxCollectedBody = 64ULL * 1024 * 1024;

struct JournalBridgeConfig {
  vorn_core::bridge::BridgeSettings settings;
  std::vector<std::string> endpoint_hosts;  // further names the journal uses for itself in redirects
  std::optional<std::vector<std::string>> allowed_request_headers;
  StreamResponseHook stream_response;
  LocalRouteHook local_route;
  ExtraHeadersHook extra_headers;
  std::uint64_t max_request_body = kDefaultMaxRequestBody;
  std::uint64_t max_collected_body = kDefaultMaxCollectedBody;
  std::uint16_t port = 0;
  bool without_capability = true;  // then only the host header of local requests is checked
  std::shared_ptr<CarrierOpener> carrier_opener;
  journal_bridge_carrier::KeepaliveTimes carrier_keepalive;
};

// 64 lower-case hex digits of 32 random bytes; Crypto "journal bridge capability rng: ..." when
// the generator fails.
[[nodiscard]] std::expected<std::string, TransportError> mint_capability();

struct AcceptTask;

class JournalBridgeHandle {
 public:
  JournalBridgeHandle(Status status, std::shared_ptr<AcceptTask> task, std::optional<std::string> capability,
                      std::uint16_t port);
  JournalBridgeHandle(JournalBridgeHandle&&) noexcept = default;
  JournalBridgeHandle& operator=(JournalBridgeHandle&&) = delete;
  // Dropping the handle stops the bridge as `wait_until_stopped` does, without waiting.
  ~JournalBridgeHandle();

  std::uint16_t port() const { return port_; }
  const std::optional<std::string>& capability() const { return capability_; }
  const Status& status() const { return status_; }

  // Stops the bridge and waits until it has stopped.
  boost::asio::awaitable<JournalBridgeStatus> wait_until_stopped();

 private:
  Status status_;
  std::shared_ptr<AcceptTask> task_;
  std::optional<std::string> capability_;
  std::uint16_t port_;
};

// Binds 127.0.0.1:<port> and starts accepting on `executor` (the bridge's runtime). Io with the
// listener's error (kind kept) or the capability's Crypto error; nothing stays open on failure.
boost::asio::awaitable<std::expected<JournalBridgeHandle, TransportError>> start(
    tarnwick_core_net::runtime::Executor executor, JournalBridgeConfig config);

}  // namespace vorn_transport::journal_bridge
