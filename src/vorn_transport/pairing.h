// The device-side pieces both pairing paths share: the pairing request, the summary of a refused
// reply, the check that an issued certificate carries the device's own key, and the credential
// a direct (LAN) pairing reply becomes. The direct path reaches the network only through the two
// interfaces declared here, which the link client implements.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "vorn_core/http.h"
#include "vorn_core/pair_request.h"
#include "vorn_core/wire_bytes.h"
#include "vorn_transport/credential.h"
#include "vorn_transport/device_key.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::pairing {

// The request of a pairing; `additional` (an object, in insertion order) may name neither "csr"
// nor "device_label" (Pairing "additional pair field collides with reserved field <name>",
// "csr" reported first). Names compare exactly.
[[nodiscard]] std::expected<vorn_core::PairRequest, TransportError> build_pair_request(std::string csr_pem,
                                                                          std::string_view device_label,
                                                                          nlohmann::ordered_json additional);

// "rejection-body bytes=<length> sha256=<first 12 hex digits>": enough to tell refusals apart
// in a log without quoting what the home said.
std::string summarize_rejection_body(std::span<const std::byte> body);

// The issued certificate's SubjectPublicKeyInfo is `public_key_der` byte for byte. Pairing
// "client certificate public key is malformed" or "... does not match generated key".
[[nodiscard]] std::expected<void, TransportError> verify_client_cert_key_binding(std::span<const std::uint8_t> cert_der,
                                                                                 std::span<const std::uint8_t> public_key_der);

// "sha256:" and the 64 lowercase hex digits of SHA-256 of the certificate's DER.
std::string fingerprint_of(std::span<const std::uint8_t> cert_der);

// A direct pairing reply checked and turned into a credential: HttpStatus for a status outside
// 200-299, Json for a body that is no pairing response, Tls for a malformed client certificate,
// Pairing "pair response carried no client cert", "client cert fingerprint mismatch (journal: ..,
// computed: ..)" or the key binding's error. The CA chain is kept as received, unchecked.
[[nodiscard]] std::expected<credential::DeviceCredential, TransportError> credential_from_direct_pair_response(
    vorn_core::http::HttpResponse reply, credential::GeneratedCsr generated, std::span<const std::uint8_t> pin_prefix,
    std::vector<credential::EndpointAddr> lan_endpoints);

// ---- Implemented by the link client -------------------------------------------------------

// One pairing request as the framed exchange carries it.
struct PairHttpRequest {
  std::string method;
  std::string target;  // path and query
  vorn_core::http::Headers headers;
  vorn_core::Bytes body;
};

// A connection bound to one endpoint and configuration that has not been opened yet.
class PreparedDirectPairConnection {
 public:
  virtual ~PreparedDirectPairConnection() = default;
  // Connects, runs TLS with the bound configuration and the fixed server name, and carries the
  // request with the framed single-request exchange. Consumes the connection.
  virtual boost::asio::awaitable<std::expected<vorn_core::http::HttpResponse, TransportError>> send(
      PairHttpRequest request) && = 0;
};

class DirectPairingSeam {
 public:
  virtual ~DirectPairingSeam() = default;
  // Binds `config` (the pairing configuration) to `endpoint`; opens nothing yet.
  virtual boost::asio::awaitable<std::expected<std::unique_ptr<PreparedDirectPairConnection>, TransportError>> prepare(
      tls::ClientConfig config, credential::EndpointAddr endpoint) = 0;
};

}  // namespace vorn_transport::pairing
