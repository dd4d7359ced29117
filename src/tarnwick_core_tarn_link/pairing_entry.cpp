/*
 * Runs one pairing from start to finish on the calling thread and turns its result into the client
 * core's types. Both seam methods check their request, build a coroutine and hand it to
 * run_pairing, which blocks until it is done. A credential then goes through
 * pairing_outcome_from_credential and an error through pairing_error_code, so both kinds of
 * pairing share the same outcomes. Exceptions that escape the coroutine become a
 * RuntimeUnavailable failure.
 */
#include "tarnwick_core_tarn_link/pairing_entry.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <fmt/format.h>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_tarn_client/pem_chain.h"
#include "tarnwick_core_tarn_link/transport_failure.h"
#include "vorn_core/ca.h"
#include "vorn_core/wire_bytes.h"
#include "vorn_transport/pairing.h"
#include "vorn_transport/tls.h"

namespace tarnwick_core_tarn_link::pairing_entry {

namespace asio = boost::asio;
namespace client = tarnwick_core_tarn_client;
namespace transport_error = vorn_transport::transport_error;
using vorn_transport::TransportError;
using Kind = client::LinkJoinFailure::Kind;
using TransportKind = client::LinkTransportKind;
using Credential = std::expected<vorn_transport::credential::DeviceCredential, TransportError>;

namespace {

// Compared with the whole message in pairing_error_code, so it must match the pairing error's text
// exactly.
constexpr std::string_view kMissingAttestation = "relay response missing home attestation";

client::LinkJoinFailure failure(Kind kind) { return client::LinkJoinFailure{.kind = kind}; }

// A failure found before or after the exchange, named as the transport would name it.
client::LinkJoinFailure transport_failure(TransportKind kind) {
  return client::LinkJoinFailure{.kind = Kind::Transport, .transport = {.kind = kind}};
}

// Everything that can fail locally (pin configuration, key and CSR, request body) is done before
// the first endpoint is prepared, so such a failure sends nothing.
asio::awaitable<Credential> pair_direct_entry(client::LinkJoinDirectRequest request, direct_seam::DirectLimits limits) {
  std::vector<vorn_transport::credential::EndpointAddr> endpoints;
  for (auto& endpoint : request.endpoints) endpoints.push_back({std::move(endpoint.host), endpoint.port});
  // This check also guarantees that the loop below runs at least once, which the last line relies
  // on.
  if (endpoints.empty()) co_return std::unexpected(transport_error::NoEndpoint{});
  const std::vector<std::uint8_t> pin(request.ca_pin.begin(), request.ca_pin.end());
  auto config = vorn_transport::tls::pairing_config(pin);
  if (!config) co_return std::unexpected(config.error());
  const std::string target = fmt::format("/app/network/pair?token={}", request.token);
  auto generated = vorn_transport::credential::generate_csr(request.device_label);
  if (!generated) co_return std::unexpected(generated.error());
  auto pair_request =
      vorn_transport::pairing::build_pair_request(generated->csr_pem, request.device_label, request.extra_fields);
  if (!pair_request) co_return std::unexpected(pair_request.error());
  auto body = pair_request->serialize();
  if (!body) co_return std::unexpected(transport_error::Json{body.error()});

  direct_seam::VornDirectPairingSeam seam(limits);
  std::optional<TransportError> last_preparation_error;
  for (const auto& endpoint : endpoints) {
    // The configuration is copied for each endpoint, because a prepared connection uses up its
    // own.
    auto prepared = co_await seam.prepare(*config, endpoint);
    if (!prepared) {
      last_preparation_error = prepared.error();
      continue;
    }
    // The first prepared connection carries the request, and its answer ends the pairing.
    vorn_transport::pairing::PairHttpRequest http_request;
    http_request.method = "POST";
    http_request.target = target;
    http_request.headers.emplace_back("Content-Type", "application/json");
    http_request.body = vorn_core::bytes_of(*body);
    auto reply = co_await std::move(**prepared).send(std::move(http_request));
    if (!reply) co_return std::unexpected(reply.error());
    // Moves `endpoints` while the loop is still going over it, which works only because the
    // coroutine returns here and never takes another step of the loop.
    co_return vorn_transport::pairing::credential_from_direct_pair_response(std::move(*reply), std::move(*generated), pin,
                                                                           std::move(endpoints));
  }
  // Reached only when no endpoint could be prepared, so the error has been set.
  co_return std::unexpected(*last_preparation_error);
}

}  // namespace

client::LinkJoinPairingOutcome run_pairing(asio::awaitable<Credential> procedure) {
  // Both variables are declared outside the try block, so they outlive the io_context and the
  // handler that refers to them.
  std::optional<Credential> result;
  std::exception_ptr thrown;
  try {
    asio::io_context runtime(1);
    asio::co_spawn(runtime, std::move(procedure), [&](std::exception_ptr escaped, Credential credential) {
      // When an exception escapes, Asio passes a default-made credential along with it, so the
      // exception has to be checked first.
      if (escaped) {
        thrown = escaped;
      } else {
        result = std::move(credential);
      }
    });
    // Returns once the context has no work left, which for a pairing that completes means the
    // handler has run.
    runtime.run();
  } catch (...) {
    thrown = std::current_exception();
  }
  // An empty result without an exception means the handler never ran; that gives the same failure
  // kind, but with no reason text set here.
  if (thrown || !result) {
    client::LinkJoinFailure unavailable = failure(Kind::RuntimeUnavailable);
    if (thrown) unavailable.reason = tarnwick_core_net::runtime::escaped_text(thrown);
    return std::unexpected(std::move(unavailable));
  }
  if (!*result) return std::unexpected(pairing_error_code(result->error()));
  return pairing_outcome_from_credential(std::move(**result));
}

client::LinkJoinFailure pairing_error_code(const TransportError& error) {
  // The missing attestation has no error type of its own and is recognised by its message. Any
  // other Pairing error is reported as a transport failure like the rest.
  const auto* pairing = std::get_if<transport_error::Pairing>(&error);
  if (pairing != nullptr && pairing->message == kMissingAttestation) return failure(Kind::MissingAttestation);
  return client::LinkJoinFailure{.kind = Kind::Transport, .transport = link_transport_failure(error)};
}

client::LinkJoinPairingOutcome pairing_outcome_from_credential(vorn_transport::credential::DeviceCredential credential) {
  // The chain is parsed before any field is moved out, because ca_chain_pem is handed to the
  // device further down.
  auto certificates = vorn_transport::tls::parse_certs(client::join_pem_chain(credential.ca_chain_pem));
  if (!certificates) return std::unexpected(pairing_error_code(certificates.error()));
  // Parsing can succeed and still yield no certificate; without this check front() would read from
  // an empty list.
  if (certificates->empty()) return std::unexpected(transport_failure(TransportKind::Pairing));
  client::LinkJoinPairedDevice device;
  // The fingerprint covers only the first certificate of the chain, so the order of the chain
  // matters.
  device.fingerprint = "sha256:" + vorn_core::ca::sha256_hex(certificates->front());
  device.private_key_pem = std::move(credential.private_key_pem);
  device.client_cert_pem = std::move(credential.client_cert_pem);
  device.ca_chain = std::move(credential.ca_chain_pem);
  device.instance_id = std::move(credential.instance_id);
  device.home_label = std::move(credential.home_label);
  // The device has no way to mark a missing attestation, so an absent one becomes an empty string.
  // Absent local endpoints likewise become a default JsonValue.
  device.home_attestation = credential.home_attestation.value_or(std::string());
  device.device_token = std::move(credential.device_token);
  device.device_token_expiry = credential.device_token_expires_at;
  device.local_endpoints = credential.local_endpoints ? std::move(*credential.local_endpoints) : client::JsonValue();
  return device;
}

client::LinkJoinPairingOutcome VornLinkJoinPairingSeam::pair_direct(client::LinkJoinDirectRequest request) {
  // Answers before an io_context is created, with the same NoEndpoint kind the coroutine would
  // give.
  if (request.endpoints.empty()) return std::unexpected(transport_failure(TransportKind::NoEndpoint));
  return run_pairing(pair_direct_entry(std::move(request), limits_.direct));
}

client::LinkJoinPairingOutcome VornLinkJoinPairingSeam::pair_relay(client::LinkJoinRelayRequest request) {
  vorn_core::pairlink::Relay link{};
  // The link's fields have a fixed size, and the copies below do no checking of their own. Equal
  // lengths ensure that they neither run past the end nor leave part of a field unfilled. The pair
  // secret is measured against spki_pin because that is the field it is copied into.
  if (request.window_seed.size() != link.window_seed.size() || request.pair_secret.size() != link.spki_pin.size()) {
    return std::unexpected(transport_failure(TransportKind::PairLink));  // "relay secret length": nothing is sent
  }
  std::copy(request.window_seed.begin(), request.window_seed.end(), link.window_seed.begin());
  std::copy(request.pair_secret.begin(), request.pair_secret.end(), link.spki_pin.begin());
  link.relay_origin = std::move(request.relay_origin);
  return run_pairing(vorn_transport::relay_pairing::pair_via_relay(std::move(request.device_label), std::move(link),
                                                                   std::move(request.extra_fields), limits_.relay));
}

}  // namespace tarnwick_core_tarn_link::pairing_entry
