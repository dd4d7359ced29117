/*
 * Builds the pairing request and judges the reply to it. The checks on a direct reply run from the
 * outside in: status, body, certificate, fingerprint, key. Fields are moved into the credential
 * only after all of them have passed, so an error never comes with a half-filled result.
 */
#include "vorn_transport/pairing.h"

#include <fmt/core.h>

#include "vorn_core/ca.h"
#include "vorn_core/pair_response.h"

namespace vorn_transport::pairing {

namespace {

// Gives the hash function the element type it takes without copying; the view is valid only as
// long as the caller's bytes.
std::span<const std::uint8_t> as_u8(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<vorn_core::PairRequest, TransportError> build_pair_request(std::string csr_pem,
                                                                          std::string_view device_label,
                                                                          nlohmann::ordered_json additional) {
  // A null value means no extra fields and becomes an empty object, so the request holds {} and
  // not null.
  if (additional.is_null()) additional = nlohmann::ordered_json::object();
  for (const std::string_view reserved : {"csr", "device_label"}) {
    if (additional.contains(reserved)) {
      return std::unexpected(
          transport_error::Pairing{"additional pair field collides with reserved field " + std::string(reserved)});
    }
  }
  return vorn_core::PairRequest{std::move(csr_pem), std::string(device_label), std::move(additional)};
}

std::string summarize_rejection_body(std::span<const std::byte> body) {
  // Twelve hex digits are 48 of the digest's 256 bits; none of the body's own text appears in the
  // result.
  return fmt::format("rejection-body bytes={} sha256={}", body.size(),
                     vorn_core::ca::sha256_hex(as_u8(body)).substr(0, 12));
}

std::expected<void, TransportError> verify_client_cert_key_binding(std::span<const std::uint8_t> cert_der,
                                                                   std::span<const std::uint8_t> public_key_der) {
  const auto spki = vorn_core::ca::extract_spki_der(cert_der);
  if (!spki) return std::unexpected(transport_error::Pairing{"client certificate public key is malformed"});
  // The form with both end iterators also compares lengths, so a key that is merely a prefix of
  // the other counts as a mismatch and neither range is read past its end.
  if (!std::equal(spki->begin(), spki->end(), public_key_der.begin(), public_key_der.end())) {
    return std::unexpected(transport_error::Pairing{"client certificate public key does not match generated key"});
  }
  return {};
}

std::string fingerprint_of(std::span<const std::uint8_t> cert_der) {
  return "sha256:" + vorn_core::ca::sha256_hex(cert_der);
}

std::expected<credential::DeviceCredential, TransportError> credential_from_direct_pair_response(
    vorn_core::http::HttpResponse reply, credential::GeneratedCsr generated, std::span<const std::uint8_t> pin_prefix,
    std::vector<credential::EndpointAddr> lan_endpoints) {
  if (!reply.is_success()) {
    return std::unexpected(transport_error::HttpStatus{reply.status, summarize_rejection_body(reply.body)});
  }
  auto response = vorn_core::read_pair_response(vorn_core::as_text(reply.body));
  if (!response) return std::unexpected(transport_error::Json{response.error().message});

  auto certs = tls::parse_certs(response->client_cert);
  if (!certs) return std::unexpected(certs.error());
  if (certs->empty()) return std::unexpected(transport_error::Pairing{"pair response carried no client cert"});
  // The comparison is on text, so the home must send the same "sha256:" prefix and the same letter
  // case in the digits to match.
  const std::string computed = fingerprint_of(certs->front());
  if (computed != response->fingerprint) {
    return std::unexpected(transport_error::Pairing{fmt::format(
        "client cert fingerprint mismatch (journal: {}, computed: {})", response->fingerprint, computed)});
  }
  // A matching fingerprint shows only that this is the certificate the reply describes; this check
  // shows that it was issued for the key generated here.
  if (auto bound = verify_client_cert_key_binding(certs->front(), generated.public_key_der); !bound) {
    return std::unexpected(bound.error());
  }

  credential::DeviceCredential out;
  out.client_cert_pem = std::move(response->client_cert);
  out.private_key_pem = std::move(generated.private_key_pem);
  out.ca_chain_pem = std::move(response->ca_chain);
  // The prefix is copied because the span only borrows the caller's bytes. The relay origin and
  // device token keep their defaults, as this path does no enrolment.
  out.ca_fingerprint_prefix.assign(pin_prefix.begin(), pin_prefix.end());
  out.instance_id = std::move(response->instance_id);
  out.home_label = std::move(response->home_label);
  out.lan_endpoints = std::move(lan_endpoints);
  out.home_attestation = std::move(response->home_attestation);
  out.local_endpoints = std::move(response->local_endpoints);
  return out;
}

}  // namespace vorn_transport::pairing
