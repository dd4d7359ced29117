// The records that cross the link seams: what `tarn link serve` hands its runner and what the
// runner reports, and what `tarn link join` hands its pairing seam and gets back. Plain data:
// the link client fills and reads them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client {

// One LAN endpoint of a home; also the endpoint record of a direct pairing request.
struct LinkServeEndpoint {
  std::string host{};  // an IPv4 address or host name
  std::uint16_t port = 0;
  bool operator==(const LinkServeEndpoint&) const = default;
};

// The paired device's credential material, as read from the observer bundle directory.
struct ObserverCredentialBundle {
  std::string private_key_pem{};
  std::string client_cert_pem{};
  std::vector<std::string> ca_chain{};  // one PEM certificate per entry, in file order
  std::string home_attestation{};       // JWT text
  std::string instance_id{};
  std::string home_label{};
  std::vector<LinkServeEndpoint> endpoints{};         // in bundle order
  JsonValue local_endpoints = JsonValue::array();   // as read; empty array when absent
};

// The input of LinkServeRunner::start, passed by value.
struct LinkServeSettings {
  std::string label{};  // sent on every proxied request as X-Tarnwick-Observer
  ObserverCredentialBundle bundle{};
  std::optional<std::string> relay_origin{};  // absent: no relay
  std::uint16_t port = 0;                   // 1..65535, checked by the handler
  bool direct = false;                      // LAN only, even when a relay origin is given
};

// The link client's transport failures, at the serving seam and in a pairing alike. Each kind
// names what could not be done; a transport failure carries the transport error's own kind,
// detail and status.
enum class LinkTransportKind : std::uint8_t {
  Io = 0,
  Tls = 1,
  Crypto = 2,
  Mux = 3,
  Http = 4,
  Json = 5,
  PairLink = 6,
  Pairing = 7,
  HttpStatus = 8,          // the home answered with an HTTP status
  RelayTermination = 9,    // detail: the relay termination kind
  RelayControlRejected = 10,  // detail: 1 for a token refresh, 0 for a device enrolment
  NoEndpoint = 11,
  NotPaired = 12,
  LocalOffset = 13,
};

// How the relay ended a connection; the numbers are the relay's own (2 is unused).
enum class RelayTerminationKind : std::uint8_t {
  HomeOffline = 0,
  Unauthorized = 1,
  UnknownInstance = 3,
  PairWindowClosed = 4,
  Overflow = 5,
  AbnormalClose = 6,
  UpgradeRejected = 7,
  Stalled = 8,
};

struct LinkTransportFailure {
  LinkTransportKind kind = LinkTransportKind::Io;
  std::uint8_t detail = 0;
  std::uint16_t status = 0;  // HttpStatus and RelayControlRejected
  bool operator==(const LinkTransportFailure&) const = default;
};

// Why `start` or `serve` failed.
struct LinkServeFailure {
  enum class Kind : std::uint8_t {
    CredentialInvalid = 0,   // the bundle's material cannot be used
    BindFailed = 1,          // 127.0.0.1 and the port could not be bound
    RuntimeUnavailable = 2,  // the asynchronous runtime could not be built
    BridgeSetup = 3,         // the gateway failed to start otherwise
    Transport = 4,
  };

  Kind kind = Kind::CredentialInvalid;
  bool address_in_use = false;  // BindFailed
  std::uint16_t port = 0;       // BindFailed: the port asked for
  LinkTransportFailure transport{};

  bool operator==(const LinkServeFailure&) const = default;
};

// The argument of LinkJoinPairingSeam::pair_direct: a LAN pair link and the options.
struct LinkJoinDirectRequest {
  std::vector<LinkServeEndpoint> endpoints{};  // in pair-link order
  std::string token{};                         // sent in the request's query
  std::string ca_pin{};                        // raw bytes: the CA fingerprint prefix
  std::string device_label{};
  JsonValue extra_fields = JsonValue::object();  // written after "csr" and "device_label"
};

// The argument of LinkJoinPairingSeam::pair_relay: a relay pair link and the options.
struct LinkJoinRelayRequest {
  std::string relay_origin{};
  std::string window_seed{};  // raw bytes; must be exactly 8
  std::string pair_secret{};  // 16 raw bytes
  std::string device_label{};
  JsonValue extra_fields = JsonValue::object();
};

// What a successful pairing produced; the private key exists nowhere else.
struct LinkJoinPairedDevice {
  std::string private_key_pem{};
  std::string client_cert_pem{};
  std::vector<std::string> ca_chain{};  // as received
  std::string fingerprint{};            // "sha256:" and 64 lower-case hex digits of the first CA
  std::string instance_id{};
  std::string home_label{};
  std::string home_attestation{};
  std::optional<std::string> device_token{};         // relay pairing only
  std::optional<std::int64_t> device_token_expiry{}; // unverified `exp` of the device token
  JsonValue local_endpoints{};                       // null when the home sent none
};

// Why a pairing failed: a transport failure, carried as the serving seam carries it, or one of
// the two failures only a pairing has.
struct LinkJoinFailure {
  enum class Kind : std::uint8_t {
    Transport = 0,
    MissingAttestation = 1,  // the relay's pair response had no home attestation
    RuntimeUnavailable = 2,  // the pairing's runtime could not be built
  };

  Kind kind = Kind::Transport;
  LinkTransportFailure transport{};  // Transport
  std::string reason{};              // RuntimeUnavailable: what the runtime or the procedure on it threw

  bool operator==(const LinkJoinFailure&) const = default;
};

// The result of both pairing operations.
using LinkJoinPairingOutcome = std::expected<LinkJoinPairedDevice, LinkJoinFailure>;

}  // namespace tarnwick_core_tarn_client
