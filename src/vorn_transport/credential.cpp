/*
 * Reads LAN endpoints out of loosely shaped JSON, dropping unusable entries one by one so that a
 * bad entry does not cost the good ones.
 */
#include "vorn_transport/credential.h"

namespace vorn_transport::credential {

std::vector<EndpointAddr> endpoint_addrs_from_local_endpoints(const std::optional<nlohmann::ordered_json>& value) {
  std::vector<EndpointAddr> endpoints;
  if (!value || !value->is_array()) return endpoints;
  for (const auto& entry : *value) {
    if (!entry.is_object()) continue;
    const auto ip = entry.find("ip");
    const auto port = entry.find("port");
    if (ip == entry.end() || !ip->is_string() || port == entry.end()) continue;
    // Integers only: 80.0 is a float to the reader and is skipped like any other non-integer.
    std::int64_t number = 0;
    // This test must come first, because is_number_integer is true for unsigned values too. 65536
    // is dropped here, -1 at the range check below, and a port written as a string in the else
    // branch.
    if (port->is_number_unsigned()) {
      const auto u = port->get<std::uint64_t>();
      if (u > 65'535) continue;
      number = static_cast<std::int64_t>(u);
    } else if (port->is_number_integer()) {
      number = port->get<std::int64_t>();
    } else {
      continue;
    }
    if (number < 1 || number > 65'535) continue;
    endpoints.push_back(EndpointAddr{ip->get<std::string>(), static_cast<std::uint16_t>(number)});
  }
  return endpoints;
}

}  // namespace vorn_transport::credential
