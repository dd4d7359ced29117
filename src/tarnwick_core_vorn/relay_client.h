// The home's relay service (`vorn service`), not the observer's link.
// The home end of the relay link: one listen session with reconnect back-off, one task per
// announced tunnel, and the health record they share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/tls_roots.h"
#include "tarnwick_core_vorn/admission.h"
#include "tarnwick_core_vorn/relay_health.h"
#include "tarnwick_core_vorn/vazevuzu.h"

namespace tarnwick_core_vorn {
namespace runtime = tarnwick_core_net::runtime;
namespace tls_roots = tarnwick_core_net::tls_roots;
}  // namespace tarnwick_core_vorn

namespace tarnwick_core_vorn::relay_client {

// A connection to the home's local link endpoint.
using LoopbackStream = boost::asio::ip::tcp::socket;

class LoopbackDialer {
 public:
  virtual ~LoopbackDialer() = default;
  // A new connection, made on the calling coroutine's executor.
  virtual boost::asio::awaitable<std::expected<LoopbackStream, boost::system::error_code>> connect() = 0;
};

struct RelayClientSettings {
  std::string instance_id;
  std::string relay_base_url;
  std::string service_token;
  std::chrono::nanoseconds first_bytes_deadline = std::chrono::seconds(10);
  std::chrono::nanoseconds health_interval = std::chrono::seconds(30);
  std::size_t admission_limit = 32;
};

// Gives the executor for each new tunnel: its relay WebSocket, its endpoint socket and every step
// of its pump live there.
using TunnelPlacement = std::function<runtime::Executor()>;

struct RelayClientInner;

// A cheap shared handle; every task of the client holds a copy.
class RelayClient {
 public:
  // Emits nothing and starts nothing. Tunnels go where `place_tunnel` says, else on `executor`
  // with the listen session. `anchors` replaces the built-in roots (tests only).
  RelayClient(RelayClientSettings settings, std::shared_ptr<vazevuzu::VazevuzuEmit> emit,
              std::shared_ptr<LoopbackDialer> dialer, runtime::Executor executor,
              TunnelPlacement place_tunnel = {}, std::optional<tls_roots::TrustAnchors> anchors = std::nullopt);

  // The listen loop; never ends by itself, only by the abort of its task.
  static boost::asio::awaitable<void> run(RelayClient client);
  // Stops taking tunnels, aborts and drains the tunnel tasks, and emits "disconnect" unless
  // the current attempt already did.
  boost::asio::awaitable<void> shutdown();

  const RelayClientSettings& settings() const;

  // Reports; none is made under a lock.
  void begin_listen_attempt();
  void set_state(relay_health::RelayState state, std::string_view event);
  void emit_tunnel_pair(std::string_view tunnel_id);
  void emit_tunnel_close(std::string_view tunnel_id);
  void emit_health();
  void record_tunnel_success();
  void record_failure(std::string_view code, std::uint16_t status);
  void record_admission_saturated();
  void emit_unknown_prefix(std::string_view prefix);

 private:
  friend class TunnelGuard;
  static boost::asio::awaitable<void> health_loop(RelayClient client, std::chrono::nanoseconds interval);
  static boost::asio::awaitable<void> run_tunnel(RelayClient client, std::string tunnel_id, class TunnelGuard guard);
  void dispatch_tunnel(const std::string& tunnel_id);

  std::shared_ptr<RelayClientInner> inner_;
};

// Owned by a tunnel task: however the task ends, "tunnel_close" goes out exactly once.
class TunnelGuard {
 public:
  TunnelGuard(std::string tunnel_id, RelayClient client) : tunnel_id_(std::move(tunnel_id)), client_(std::move(client)) {}
  TunnelGuard(TunnelGuard&& other) noexcept
      : tunnel_id_(std::move(other.tunnel_id_)), client_(other.client_), active_(other.active_) {
    other.active_ = false;
  }
  TunnelGuard& operator=(TunnelGuard&&) = delete;
  ~TunnelGuard() {
    if (active_) client_.emit_tunnel_close(tunnel_id_);
  }

 private:
  std::string tunnel_id_;
  RelayClient client_;
  bool active_ = true;
};

}  // namespace tarnwick_core_vorn::relay_client
