/*
 * Runs one pairing attempt as a straight sequence in which a step starts only when the one before
 * it succeeded: join the window, make a key and signing request, run the inner TLS, exchange one
 * request, check the reply, enrol. The leaf certificate seen in the inner handshake travels beside
 * the reply, so the checks can tie the CA chain in the body to the connection it arrived on. The
 * credential is put together after the last step, so a failure yields an error and no partial
 * result.
 */
#include "vorn_transport/pair_via_relay.h"

#include <boost/asio/this_coro.hpp>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_net/websocket_client.h"
#include "tarnwick_core_support/hex.h"
#include "vorn_core/ca.h"
#include "vorn_core/jwt.h"
#include "vorn_core/pair_response.h"
#include "vorn_core/relay.h"
#include "vorn_core/relay_window.h"
#include "vorn_transport/device_key.h"
#include "vorn_transport/pairing.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/relay_dial.h"
#include "vorn_transport/relay_pairing.h"
#include "vorn_transport/spki_pin.h"
#include "vorn_transport/tls_carrier.h"

namespace vorn_transport::relay_pairing {

namespace asio = boost::asio;
namespace net = tarnwick_core_net;
namespace ws = tarnwick_core_net::websocket_client;
using credential::DeviceCredential;

namespace {

using Outcome = std::expected<DeviceCredential, TransportError>;

// The credential keeps the first 16 of the 32 bytes of the CA certificate's SHA-256.
constexpr std::size_t kCaPrefixBytes = 16;

TransportError pairing(std::string message) { return transport_error::Pairing{std::move(message)}; }

// Joins the pair window: the upgrade, refused with 401 when the window is closed.
asio::awaitable<std::expected<std::shared_ptr<ws::Connection>, TransportError>> join_window(
    const vorn_core::pairlink::Relay& link, const RelayPairingOptions& options) {
  // The relay is shown only this derived key, in hex; the window seed itself goes to the home, in
  // the request target inside the inner TLS.
  const auto key = vorn_core::relay_window::derive_rk(link.window_seed);
  const auto url = vorn_core::relay::pair_dial_url(link.relay_origin);
  if (!url) {
    co_return std::unexpected(
        transport_error::PairLink{"relay origin: " + std::string(vorn_core::relay::describe(url.error()))});
  }
  auto request = relay::build_pair_dial_request(*url, tarnwick_core_support::hex::encode_lower(key));
  if (!request) co_return std::unexpected(request.error());

  co_return co_await relay_dial::open_websocket(
      std::move(*request), options.dial, options.outer, [](std::uint16_t status) {
        // Only 401 is read as a closed window; a 403 or 500, for example, becomes UpgradeRejected.
        return status == 401 ? RelayTerminationKind::PairWindowClosed : RelayTerminationKind::UpgradeRejected;
      });
}

// The checks of the home's reply, in order, and the enrolment; `peer_leaf` is the certificate
// the home presented in this very connection.
asio::awaitable<Outcome> credential_from_reply(vorn_core::http::HttpResponse reply,
                                               const std::optional<tls::Der>& peer_leaf,
                                               credential::GeneratedCsr generated,
                                               const vorn_core::pairlink::Relay& link,
                                               const RelayPairingOptions& options) {
  // Without the live leaf nothing in the reply could be tied to this connection, so its absence
  // ends the attempt before even the status is read.
  if (!peer_leaf) co_return std::unexpected(pairing("relay missing peer leaf"));
  if (!reply.is_success()) {
    co_return std::unexpected(
        transport_error::HttpStatus{reply.status, pairing::summarize_rejection_body(reply.body)});
  }
  auto response = vorn_core::read_pair_response(vorn_core::as_text(reply.body));
  if (!response) co_return std::unexpected(transport_error::Json{response.error().message});

  auto chain = parse_ca_chain(response->ca_chain);
  if (!chain) co_return std::unexpected(chain.error());
  const tls::Der* pinned = nullptr;
  // The chain may hold several certificates, and the first whose key matches the link's pin
  // becomes the CA for the checks below. The pointer refers into `chain`, which must stay
  // unchanged while it is used.
  for (const tls::Der& der : *chain) {
    if (vorn_core::ca::spki_matches_prefix(der, link.spki_pin)) {
      pinned = &der;
      break;
    }
  }
  if (pinned == nullptr) co_return std::unexpected(pairing("relay pinned ca not found"));
  // Finding the CA in the body shows only that the sender had a copy of a public certificate, so
  // the leaf from the handshake is checked against it too.
  if (auto bound = spki_pin::verify_live_peer_binding(*peer_leaf, *pinned); !bound) {
    co_return std::unexpected(bound.error());
  }
  if (auto self = spki_pin::verify_ca_self_signed(*pinned); !self) co_return std::unexpected(self.error());
  const auto spki = vorn_core::ca::extract_spki_der(*pinned);
  if (!spki) co_return std::unexpected(pairing("relay ca spki"));
  // The instance id is not taken on the reply's word: it is computed again from the pinned CA's
  // key, and a reply naming another instance is refused before enrolment uses the id.
  const auto journal_id = vorn_core::relay_window::jid_from_spki(*spki);
  if (!journal_id) co_return std::unexpected(pairing("relay ca not p-256"));
  if (response->instance_id != *journal_id) co_return std::unexpected(pairing("relay instance mismatch"));

  auto client_certs = tls::parse_certs(response->client_cert);
  if (!client_certs) co_return std::unexpected(client_certs.error());
  if (client_certs->empty()) co_return std::unexpected(pairing("relay response missing client cert"));
  // Fingerprint and key are both checked on the first certificate of the returned PEM, so the two
  // checks speak of the same one.
  if (pairing::fingerprint_of(client_certs->front()) != response->fingerprint) {
    co_return std::unexpected(pairing("relay client cert fingerprint mismatch"));
  }
  if (auto bound = pairing::verify_client_cert_key_binding(client_certs->front(), generated.public_key_der); !bound) {
    co_return std::unexpected(bound.error());
  }
  if (!response->home_attestation) co_return std::unexpected(pairing("relay response missing home attestation"));

  // Enrolment waits until the reply has passed every check above, so the relay is not asked for a
  // token on behalf of a home that failed one.
  auto token = co_await enroll_device(link.relay_origin, response->instance_id, *response->home_attestation,
                                      options.control);
  if (!token) co_return std::unexpected(token.error());

  DeviceCredential out;
  out.private_key_pem = std::move(generated.private_key_pem);
  out.client_cert_pem = std::move(response->client_cert);
  out.ca_chain_pem = std::move(response->ca_chain);
  // This digest covers the whole CA certificate, while the link's pin was matched against its
  // public key, so the two prefixes are not interchangeable.
  const auto digest = vorn_core::ca::sha256(*pinned);
  out.ca_fingerprint_prefix.assign(digest.begin(), digest.begin() + kCaPrefixBytes);
  out.instance_id = std::move(response->instance_id);
  out.home_label = std::move(response->home_label);
  out.home_attestation = std::move(response->home_attestation);
  // Must come before the next line, which moves the endpoints out of the response.
  out.lan_endpoints = credential::endpoint_addrs_from_local_endpoints(response->local_endpoints);
  out.local_endpoints = std::move(response->local_endpoints);
  out.relay_origin = link.relay_origin;
  // The claims are read without a signature check and only for the expiry. A token that cannot be
  // decoded leaves the expiry at its default and does not fail the pairing. The token is read here
  // because the next line moves it away.
  if (const auto claims = vorn_core::jwt::decode_unverified_claims(*token)) out.device_token_expires_at = claims->exp;
  out.device_token = std::move(*token);
  co_return out;
}

}  // namespace

asio::awaitable<Outcome> pair_via_relay(std::string device_label, vorn_core::pairlink::Relay link,
                                        nlohmann::ordered_json additional, RelayPairingOptions options) {
  // Joining first means that a closed window ends the attempt before a key is generated.
  auto connection = co_await join_window(link, options);
  if (!connection) co_return std::unexpected(connection.error());

  auto generated = credential::generate_csr(device_label);
  if (!generated) co_return std::unexpected(generated.error());
  // The request is built and serialized before the inner handshake, so a local mistake such as a
  // reserved field name surfaces without any TLS exchange with the home.
  auto request = pairing::build_pair_request(generated->csr_pem, device_label, std::move(additional));
  if (!request) co_return std::unexpected(request.error());
  auto body = request->serialize();
  if (!body) co_return std::unexpected(transport_error::Json{body.error()});
  const std::string target = "/app/network/pair?token=" + tarnwick_core_support::hex::encode_lower(link.window_seed);

  // Pinned by the link's SubjectPublicKeyInfo pin, not trust-all: the window token in the target
  // must reach no one but the home that holds the pinned CA.
  auto config = tls::relay_pairing_config(link.spki_pin);
  if (!config) co_return std::unexpected(config.error());

  auto inner = co_await relay_dial::inner_handshake(std::move(*connection), std::move(*config), options.handshake);
  if (!inner) co_return std::unexpected(inner.error());
  // The handle is copied out before the carrier is moved into the exchange. Afterwards it still
  // tells why the WebSocket ended, which the exchange's own error may not show.
  const relay::RelayTerminationHandle handle = inner->termination;
  auto peer_leaf = std::move(inner->inner.peer_leaf);

  pairing::PairHttpRequest pair_request{"POST", target, {{"Content-Type", "application/json"}},
                                        vorn_core::bytes_of(*body)};
  auto reply = co_await connection::send_framed_request(std::move(inner->inner.carrier), std::move(pair_request),
                                                        options.exchange);
  if (!reply) co_return std::unexpected(relay_dial::relay_reason_or(handle, reply.error()));

  co_return co_await credential_from_reply(std::move(*reply), peer_leaf, std::move(*generated), link, options);
}

}  // namespace vorn_transport::relay_pairing
