/*
 * Builds the request body as an ordered JSON object and dumps it, turning a JSON library exception
 * into an error value instead of letting it escape.
 */
#include "vorn_core/pair_request.h"

namespace vorn_core {

std::expected<std::string, std::string> PairRequest::serialize() const {
  try {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["csr"] = csr;
    body["device_label"] = device_label;
    // A value that is not an object, null included, adds no members and is not an error.
    if (additional.is_object()) {
      for (const auto& [name, value] : additional.items()) body[name] = value;
    }
    return body.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace vorn_core
