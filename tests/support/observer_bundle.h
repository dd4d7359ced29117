// An observer credential bundle as `tarn link join` leaves it, written straight to disk for tests
// and benchmarks of `tarn link serve`: the five files under <root>/<label>, modes 0700 and 0600.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick_test {

struct ObserverBundleFiles {
  std::string private_key_pem;
  std::string cert_pem;
  std::string chain_pem;
  std::string home_attestation = "attestation.jwt";
  std::string instance_id = "inst-1";
  std::string home_label = "Home";
  std::vector<std::pair<std::string, std::uint16_t>> endpoints;  // (ip, port), in order
};

// Writes the bundle directory `root/label` (parents created); gives its path.
inline std::filesystem::path write_observer_bundle(const std::filesystem::path& root, const std::string& label,
                                                   const ObserverBundleFiles& files) {
  namespace fs = std::filesystem;
  const fs::path directory = root / label;
  fs::create_directories(directory);
  ::chmod(directory.c_str(), 0700);
  nlohmann::ordered_json endpoints = nlohmann::ordered_json::array();
  for (const auto& [ip, port] : files.endpoints) endpoints.push_back({{"ip", ip}, {"port", port}});
  const nlohmann::ordered_json peer = {{"label", label},
                                       {"paired_at", "2026-01-02T03:04:05Z"},
                                       {"instance_id", files.instance_id},
                                       {"home_label", files.home_label},
                                       {"fingerprint", "sha256:00"},
                                       {"local_endpoints", endpoints},
                                       {"role", "observer"}};
  const std::pair<const char*, std::string> contents[] = {{"private.pem", files.private_key_pem},
                                                          {"cert.pem", files.cert_pem},
                                                          {"chain.pem", files.chain_pem},
                                                          {"home_attestation.jwt", files.home_attestation},
                                                          {"peer.json", peer.dump(2) + "\n"}};
  for (const auto& [name, text] : contents) {
    std::ofstream(directory / name, std::ios::binary | std::ios::trunc) << text;
    ::chmod((directory / name).c_str(), 0600);
  }
  return directory;
}

}  // namespace tarnwick_test
