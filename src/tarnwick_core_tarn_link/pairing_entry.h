// `tarn link join`'s pairing seam: each call runs one pairing exchange, directly with the home
// on the LAN or through the relay's pair window, on a short-lived runtime of its own, and turns
// what came back into the outcome the command writes to its bundle.
#pragma once

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_tarn_client/link_records.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_link/direct_seam.h"
#include "vorn_transport/credential.h"
#include "vorn_transport/pair_via_relay.h"
#include "vorn_transport/transport_error.h"

namespace tarnwick_core_tarn_link::pairing_entry {

// The time limits and relay trust of both procedures; tests shorten the limits.
struct PairingLimits {
  direct_seam::DirectLimits direct{};
  vorn_transport::relay_pairing::RelayPairingOptions relay{};
};

class VornLinkJoinPairingSeam final : public tarnwick_core_tarn_client::LinkJoinPairingSeam {
 public:
  explicit VornLinkJoinPairingSeam(PairingLimits limits = {}) : limits_(std::move(limits)) {}
  [[nodiscard]] tarnwick_core_tarn_client::LinkJoinPairingOutcome pair_direct(tarnwick_core_tarn_client::LinkJoinDirectRequest request) override;
  [[nodiscard]] tarnwick_core_tarn_client::LinkJoinPairingOutcome pair_relay(tarnwick_core_tarn_client::LinkJoinRelayRequest request) override;

 private:
  PairingLimits limits_;
};

// Runs one pairing procedure to its end on a runtime of its own, on the calling thread. A runtime
// that cannot be built, or a procedure that throws, is RuntimeUnavailable with the thrown text.
[[nodiscard]] tarnwick_core_tarn_client::LinkJoinPairingOutcome run_pairing(
    boost::asio::awaitable<std::expected<vorn_transport::credential::DeviceCredential, vorn_transport::TransportError>>
        procedure);

// A transport error as a pairing failure: the pairing error "relay response missing home
// attestation" (exactly) has a kind of its own; every other error is carried as the transport failure.
tarnwick_core_tarn_client::LinkJoinFailure pairing_error_code(const vorn_transport::TransportError& error);

// The outcome of a credential: its CA chain must hold a certificate, whose DER's SHA-256 is the
// fingerprint.
[[nodiscard]] tarnwick_core_tarn_client::LinkJoinPairingOutcome pairing_outcome_from_credential(
    vorn_transport::credential::DeviceCredential credential);

}  // namespace tarnwick_core_tarn_link::pairing_entry
