// The home's reply to a pairing request: the device's new client certificate and the home's
// identity. Reading checks shape only; the pairing flows judge the contents.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_core/strict_json.h"

namespace vorn_core {

struct PairResponse {
  std::string client_cert;
  std::vector<std::string> ca_chain;
  std::string instance_id;
  std::string home_label;
  std::string fingerprint;
  std::optional<std::string> home_attestation;         // absent when missing or null
  std::optional<nlohmann::ordered_json> local_endpoints;  // kept unparsed; absent when missing or null
  bool operator==(const PairResponse&) const = default;
};

// Exactly one JSON object; unknown members are skipped, a repeated member or a missing required
// one (reported in the order client_cert, ca_chain, instance_id, home_label, fingerprint) fails.
[[nodiscard]] std::expected<PairResponse, strict_json::JsonReadError> read_pair_response(std::string_view body);

}  // namespace vorn_core
