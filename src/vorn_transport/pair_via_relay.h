// Pairing through the relay: the observer joins the home's pair window over the relay's
// pair-dial WebSocket, runs TLS end to end with the home inside it, sends one pairing request,
// checks the reply against the pin of the pair link and against the live TLS connection, and
// enrols with the relay for a device token.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "vorn_core/pairlink.h"
#include "vorn_transport/connection.h"
#include "vorn_transport/credential.h"
#include "vorn_transport/relay_http.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::relay_pairing {

// The time limits of one attempt and where its TLS to the relay is trusted; tests shorten the
// limits and point the relay side at a loopback relay.
struct RelayPairingOptions {
  std::chrono::steady_clock::duration dial = std::chrono::seconds(10);       // the pair-dial WebSocket
  std::chrono::steady_clock::duration handshake = std::chrono::seconds(30);  // the inner TLS
  connection::Deadlines exchange;
  relay_http::PostOptions control;  // enrolment
  tls::ClientConfig outer;          // for a "wss" pair dial; none: relay::outer_config()
};

// One pairing attempt, no retries. The inner TLS pins the home CA by the link's SubjectPublicKeyInfo
// pin during the handshake (Tls "inner relay handshake: journal CA SPKI pin mismatch"), so the
// window token goes to no one who cannot show that CA. Errors of the steps pass through; the relay's
// reason (RelayTermination) replaces a failed handshake's or exchange's error when the WebSocket
// ended; nothing is stored on failure.
boost::asio::awaitable<std::expected<credential::DeviceCredential, TransportError>> pair_via_relay(
    std::string device_label, vorn_core::pairlink::Relay link, nlohmann::ordered_json additional,
    RelayPairingOptions options = {});

}  // namespace vorn_transport::relay_pairing
