// The service loop: follows the link posture and keeps at most one relay client running.
// Written against ServiceDeps so it can be driven in isolation.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_vorn/relay_client.h"

namespace tarnwick_core_vorn {
namespace runtime = tarnwick_core_net::runtime;
}  // namespace tarnwick_core_vorn

namespace tarnwick_core_vorn::service {

inline constexpr std::chrono::seconds kPostureInterval{5};

// A running relay client and the task of its listen loop (taken out once it is found finished).
struct RelayHandle {
  relay_client::RelayClient client;
  std::optional<runtime::TaskHandle> task;

  // Shuts the client down, then aborts and awaits the listen task if still held. No deadline.
  static boost::asio::awaitable<void> stop(RelayHandle handle);
};

struct PostureUnreadable {};
// Why the loop ended other than by a shutdown request.
enum class LoopFailure { RelayStartFailed, RelayTaskEnded };

class ServiceDeps {
 public:
  virtual ~ServiceDeps() = default;
  [[nodiscard]] virtual std::expected<std::string, PostureUnreadable> read_posture() = 0;
  virtual std::optional<std::string> load_service_token() = 0;
  virtual std::optional<RelayHandle> start_relay(const std::string& token) = 0;
  // True when shutdown was requested (also while already requested), false after `interval`.
  virtual boost::asio::awaitable<bool> wait_for_shutdown(std::chrono::nanoseconds interval) = 0;
  virtual boost::asio::awaitable<void> finish() = 0;
};

boost::asio::awaitable<std::expected<void, LoopFailure>> run_service_with_interval(ServiceDeps& deps,
                                                                                    std::chrono::nanoseconds interval);
boost::asio::awaitable<std::expected<void, LoopFailure>> run_service(ServiceDeps& deps);

}  // namespace tarnwick_core_vorn::service
