// The observer's link client, its I/O side (not the home's relay service).
// Device enrolment with the relay (a home's instance id and attestation traded for a relay
// device token) and the small helpers relay pairing reads its reply with.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vorn_transport/relay_http.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::relay_pairing {

// POST "/enroll/device" with {"instance_id":...,"home_attestation":...}. RelayControl
// (EnrollDevice, status) for a status outside 200-299; Pairing "relay enroll response malformed"
// for a reply without one string "device_token", or an empty one; post_json's errors as they are.
boost::asio::awaitable<std::expected<std::string, TransportError>> enroll_device(
    std::string origin, std::string instance_id, std::string home_attestation, relay_http::PostOptions options = {});

// The "device_token" of a control reply body: one JSON object (nothing but white space after
// it, no repeated member) whose "device_token" is a string; other members are ignored.
std::optional<std::string> device_token_of(std::string_view body);

// The DER certificates of a reply's CA chain, text by text in order; the first Tls error of
// `parse_certs` stands. Pairing "relay response missing ca chain" when none is found.
[[nodiscard]] std::expected<std::vector<tls::Der>, TransportError> parse_ca_chain(const std::vector<std::string>& pem_texts);

}  // namespace vorn_transport::relay_pairing
