// What pairing gives a device and the transport client holds: its key and certificate, the
// home's CA and pin, how to reach the home (LAN endpoints, relay) and the relay device token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn_transport::credential {

struct EndpointAddr {
  std::string host;  // an IP address or host name, kept as text
  std::uint16_t port;
  bool operator==(const EndpointAddr&) const = default;
};

struct DeviceCredential {
  std::string client_cert_pem;
  std::string private_key_pem;
  std::vector<std::string> ca_chain_pem;             // in the order received
  std::vector<std::uint8_t> ca_fingerprint_prefix;   // 1 to 32 leading bytes of SHA-256 of the CA's DER
  std::string instance_id;
  std::string home_label;
  std::vector<EndpointAddr> lan_endpoints;           // tried in order
  std::optional<std::string> home_attestation;
  std::optional<nlohmann::ordered_json> local_endpoints;  // the pairing reply's raw value
  std::optional<std::string> relay_origin;           // "https://..." or "http://..."; absent for LAN only
  std::optional<std::string> device_token;
  std::optional<std::int64_t> device_token_expires_at;  // the token's `exp` when the credential was made

  bool is_relay() const { return relay_origin.has_value(); }
  bool is_relay_only() const { return is_relay() && lan_endpoints.empty(); }

  bool operator==(const DeviceCredential&) const = default;
};

// The LAN endpoints a pairing reply offers: for an array, each object element whose "ip" is a
// string and whose "port" is an integer from 1 to 65535, in order (the ip text kept as it is);
// other elements are skipped. Anything but an array gives none.
std::vector<EndpointAddr> endpoint_addrs_from_local_endpoints(const std::optional<nlohmann::ordered_json>& value);

}  // namespace vorn_transport::credential
