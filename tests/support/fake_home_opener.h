// The bridge's carrier opener for tests: TCP to a FakeHome (or any loopback port) and TLS with
// the device's pinned configuration. It can also hang in its dial until cancelled, hand a relay
// termination record with its carriers, and hold back the writes of a carrier it dialled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "support/fake_home.h"
#include "vorn_transport/journal_bridge_status.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/tls.h"

namespace tarnwick_test {

class HomeOpener final : public vorn_transport::journal_bridge::CarrierOpener {
 public:
  // The home's TLS port, with the device certificate the home issued.
  explicit HomeOpener(const FakeHome& home);
  // Another port (for example one nobody listens on) with the pinned configuration of `home`.
  HomeOpener(const FakeHome& home, std::uint16_t port);

  // The next dials wait until cancelled instead of connecting.
  void set_hang(bool hang) { hang_ = hang; }
  // Handed out with every later carrier.
  void set_termination(std::optional<vorn_transport::relay::RelayTerminationHandle> termination) {
    termination_ = std::move(termination);
  }
  // While held, the carrier of dial `carrier` (0 for the first) takes no bytes: its writer waits
  // inside its next write.
  void hold_writes(std::size_t carrier, bool hold);
  int dials() const { return dials_.load(); }
  // Dials that are in progress.
  int dialling() const { return dialling_.load(); }

  std::expected<vorn_core::bridge::Headers, vorn_transport::TransportError> proxy_headers(
      const vorn_core::bridge::Headers& headers) override;
  boost::asio::awaitable<std::expected<vorn_transport::journal_bridge::DialedCarrier, vorn_transport::TransportError>>
  dial_carrier() override;

 private:
  std::uint16_t port_;
  vorn_transport::tls::ClientConfig config_;
  std::atomic<bool> hang_{false};
  std::optional<vorn_transport::relay::RelayTerminationHandle> termination_;
  std::mutex gates_mutex_;
  std::vector<std::shared_ptr<std::atomic<bool>>> gates_;  // one per dialled carrier: held
  std::atomic<int> dials_{0};
  std::atomic<int> dialling_{0};
};

// The device's pinned configuration for `home`.
vorn_transport::tls::ClientConfig device_config(const FakeHome& home);

}  // namespace tarnwick_test
