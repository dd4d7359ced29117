// Observer credential bundles: the directory a paired device keeps its key, certificate, the
// home's CA chain and attestation in, with peer.json describing the pairing. `tarn link join`
// writes them (whole or not at all); `tarn link serve` reads them. Both use the file system
// directly.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/link_records.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::link {

inline constexpr const char* kNoHomeForCredentials = "Could not resolve home directory for observer credentials.";

// XDG_CONFIG_HOME, else HOME/.config, then tarnwick-observer/vorn; the values as they are.
[[nodiscard]] std::expected<std::filesystem::path, std::string> credential_root(const std::map<std::string, std::string>& env);

// Something (a dangling link included) is at `path`.
bool path_is_taken(const std::filesystem::path& path);

// The checked content of one observer bundle directory.
struct ObserverBundle {
  std::string private_key_pem;
  std::string cert_pem;
  std::vector<std::string> ca_chain;  // each block ends with exactly one line feed
  std::string home_attestation;
  std::string instance_id;
  std::string home_label;
  std::vector<LinkServeEndpoint> local_endpoints;
  JsonValue peer;  // the whole of peer.json
};

// Reads only; the error is the text the commands show.
[[nodiscard]] std::expected<ObserverBundle, std::string> read_observer_bundle(const std::filesystem::path& directory);

// The CERTIFICATE blocks of a PEM text, each ended by one line feed; text between blocks is ignored.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> split_pem_certificates(std::string_view text);

// peer.json's "local_endpoints" entries; the first bad entry ends it with its text.
[[nodiscard]] std::expected<std::vector<LinkServeEndpoint>, std::string> parse_local_endpoints(const JsonValue& entries);

struct BundleWriteError {
  enum class Kind { AlreadyExists, Other, Platform };
  Kind kind = Kind::Other;
  std::string text;
};

inline constexpr const char* kBundleFiles[] = {"private.pem", "cert.pem", "chain.pem", "home_attestation.jwt",
                                               "peer.json"};

// Publishes `files` (exactly the five bundle files) as `directory` through a hidden staging
// directory beside it: a reader sees no directory or a complete one whose files reached the
// disk. Directories are 0700 and files 0600 whatever the umask; a directory or link that
// appears at the target at any moment makes it fail as already-exists, never replaced.
[[nodiscard]] std::expected<void, BundleWriteError> write_credential_bundle(const std::filesystem::path& directory,
                                                             const std::map<std::string, std::string>& files);

// The text of peer.json, members in their fixed order, ASCII-escaped, with a final line feed.
std::string peer_json_text(const std::string& label, const std::string& paired_at, const LinkJoinPairedDevice& device,
                           const JsonValue& local_endpoints, bool peer);

// Now in UTC, "%Y-%m-%dT%H:%M:%SZ", from the invocation's clock.
std::string paired_at_text(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::handlers::link
