// The body of a pairing request: the device's certificate signing request, its label, and any
// further members the caller adds, written flat beside the two fixed ones.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace vorn_core {

struct PairRequest {
  std::string csr;           // PEM
  std::string device_label;
  nlohmann::ordered_json additional = nlohmann::ordered_json::object();  // kept in insertion order

  bool operator==(const PairRequest&) const = default;

  // One compact JSON object: "csr", "device_label", then the additional members in order. The
  // writer's words when a text is not valid UTF-8.
  [[nodiscard]] std::expected<std::string, std::string> serialize() const;
};

}  // namespace vorn_core
