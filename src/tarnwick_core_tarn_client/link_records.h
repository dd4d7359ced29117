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

// The failure of start and serve, packed so that the consumer can decode it without any other
// state. The low byte of `code` is the kind; the meaning of the other bytes depends on it.
struct LinkServeFailure {
  enum Kind : std::uint8_t {
    EmptyCaChain = 0,      // the bundle's CA chain holds no certificate
    BindFailed = 1,        // byte 1: address in use; bits 16-31: the requested port
    RuntimeFailed = 2,     // the asynchronous runtime could not be built
    BridgeFailed = 3,      // the journal bridge failed to start otherwise
    TransportFailed = 4,   // byte 2: transport error kind index; byte 3: its detail byte
  };

  std::uint32_t code = 0;
  std::uint16_t status = 0;  // the transport error's HTTP status where it has one

  std::uint8_t kind() const { return static_cast<std::uint8_t>(code & 0xFF); }
  std::uint8_t byte1() const { return static_cast<std::uint8_t>((code >> 8) & 0xFF); }
  std::uint8_t byte2() const { return static_cast<std::uint8_t>((code >> 16) & 0xFF); }
  std::uint8_t byte3() const { return static_cast<std::uint8_t>((code >> 24) & 0xFF); }
  std::uint16_t upper16() const { return static_cast<std::uint16_t>(code >> 16); }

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

// A failed pairing: byte 0 the kind, byte 1 a detail, bits 16-31 an HTTP status.
struct LinkJoinFailure {
  std::uint32_t code = 0;

  std::uint8_t kind() const { return static_cast<std::uint8_t>(code & 0xFF); }
  std::uint8_t detail() const { return static_cast<std::uint8_t>((code >> 8) & 0xFF); }
  std::uint16_t status() const { return static_cast<std::uint16_t>(code >> 16); }

  bool operator==(const LinkJoinFailure&) const = default;
};

// The result of both pairing operations.
using LinkJoinPairingOutcome = std::expected<LinkJoinPairedDevice, LinkJoinFailure>;

}  // namespace tarnwick_core_tarn_client
