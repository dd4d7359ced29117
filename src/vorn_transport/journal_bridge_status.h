// What the journal bridge and its carrier share: the carrier opener the embedding program
// implements, and the bridge's status record with the guards that keep its counters honest.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "vorn_core/bridge.h"
#include "vorn_transport/carrier_io.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::journal_bridge {

// A carrier with TLS to the home complete and nothing read or written yet; a relay carrier also
// says how its WebSocket ended.
struct DialedCarrier {
  client::Carrier io;
  std::optional<relay::RelayTerminationHandle> termination;
};

// Implemented by the embedding program; called from any thread, concurrently.
class CarrierOpener {
 public:
  virtual ~CarrierOpener() = default;
  // The request headers to send upstream, with the program's attribution headers added.
  [[nodiscard]] virtual std::expected<vorn_core::bridge::Headers, TransportError> proxy_headers(
      const vorn_core::bridge::Headers& headers) = 0;
  // Called under the carrier's lock when no live carrier exists; must end when cancelled.
  virtual boost::asio::awaitable<std::expected<DialedCarrier, TransportError>> dial_carrier() = 0;
};

// Identifies one carrier; compared by identity only.
struct CarrierToken {};
using CarrierTokenRef = std::shared_ptr<const CarrierToken>;

struct JournalBridgeStatus {
  std::uint64_t active_requests = 0;
  bool listener_active = false;
  bool request_seen = false;
  bool carrier_up = false;
  bool operator==(const JournalBridgeStatus&) const = default;
};

// The bridge's shared status. The mutex is held for one field update or copy, never across a wait.
struct StatusRecord {
  std::mutex mutex;
  CarrierTokenRef current_carrier;
  std::uint64_t active_requests = 0;
  bool listener_active = false;
  bool request_seen = false;
  bool carrier_up = false;
};
using Status = std::shared_ptr<StatusRecord>;

Status new_status();
JournalBridgeStatus status_snapshot(const Status& status);
// Forgets the carrier `token` when it is still the current one (a late call of an old carrier
// leaves a newer one alone).
void mark_carrier_dead(const Status& status, const CarrierTokenRef& token);

// listener_active from creation to destruction.
class ListenerActiveGuard {
 public:
  explicit ListenerActiveGuard(Status status);
  ListenerActiveGuard(ListenerActiveGuard&& other) noexcept = default;
  ListenerActiveGuard& operator=(ListenerActiveGuard&&) = delete;
  ~ListenerActiveGuard();

 private:
  Status status_;
};

// Counts one open local connection; sets request_seen for good.
class ActiveRequestGuard {
 public:
  explicit ActiveRequestGuard(Status status);
  ActiveRequestGuard(ActiveRequestGuard&& other) noexcept = default;
  ActiveRequestGuard& operator=(ActiveRequestGuard&&) = delete;
  ~ActiveRequestGuard();

 private:
  Status status_;
};

}  // namespace vorn_transport::journal_bridge
