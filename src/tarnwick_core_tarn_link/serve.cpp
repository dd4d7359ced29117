/*
 * Brings a link gateway up in a fixed order: runtime, credential, transport client, then the
 * bridge that listens for local requests. Each step needs the one before, and the first failure
 * ends the start with its own failure kind. One tracker is shared by the carrier opener and the
 * status route, which is how the route can report on dials. The finished parts move into a
 * session, which owns the runtime and the bridge handle and tears them down in the reverse order.
 */
#include "tarnwick_core_tarn_link/serve.h"

#include "tarnwick_core_tarn_client/pem_chain.h"
#include "tarnwick_core_tarn_link/status_route.h"
#include "tarnwick_core_tarn_link/transport_failure.h"
#include "vorn_core/ca.h"
#include "vorn_transport/relay_pairing.h"
#include "vorn_transport/tls.h"

namespace tarnwick_core_tarn_link::serve {

namespace asio = boost::asio;
namespace client = tarnwick_core_tarn_client;
namespace transport_error = vorn_transport::transport_error;
namespace journal_bridge = vorn_transport::journal_bridge;
using vorn_transport::TransportError;
using Kind = client::LinkServeFailure::Kind;
using Credential = vorn_transport::credential::DeviceCredential;
using tarnwick_core_net::runtime::block_on;

namespace {

// A SHA-256 digest has 32 bytes, so a prefix of 16 always lies within it.
constexpr std::size_t kPinBytes = 16;

client::LinkServeFailure failure(Kind kind) { return client::LinkServeFailure{.kind = kind}; }

// Enrols with the relay when the device may use one (before anything of the bundle is checked),
// then assembles the device credential.
asio::awaitable<std::expected<Credential, client::LinkServeFailure>> start_link_credential(
    const client::LinkServeSettings& settings, RelayEnrollment& enrollment) {
  // The coroutine works on references to the caller's settings and enrollment across its
  // suspension; start keeps both alive by blocking until the result is there.
  const auto& bundle = settings.bundle;
  std::optional<std::string> relay_origin;
  // With direct set the origin stays empty, which skips the enrolment below and leaves both relay
  // fields of the credential unset.
  if (!settings.direct) relay_origin = settings.relay_origin;
  std::optional<std::string> device_token;
  if (relay_origin) {
    auto token = co_await enrollment.enroll(*relay_origin, bundle.instance_id, bundle.home_attestation);
    // A failed enrolment ends the start even when the bundle lists LAN endpoints; there is no
    // fallback to a link without the relay.
    if (!token) co_return std::unexpected(transport_failure(token.error()));
    device_token = std::move(*token);
  }
  auto pin = ca_fp_prefix(bundle);
  if (!pin) co_return std::unexpected(pin.error());

  // The bundle is const, so its fields are copied, while the pin, origin and token made above are
  // moved in and must not be read afterwards.
  Credential credential;
  credential.client_cert_pem = bundle.client_cert_pem;
  credential.private_key_pem = bundle.private_key_pem;
  credential.ca_chain_pem = bundle.ca_chain;
  credential.ca_fingerprint_prefix = std::move(*pin);
  credential.instance_id = bundle.instance_id;
  credential.home_label = bundle.home_label;
  credential.home_attestation = bundle.home_attestation;
  for (const auto& endpoint : bundle.endpoints) credential.lan_endpoints.push_back({endpoint.host, endpoint.port});
  credential.local_endpoints = bundle.local_endpoints;
  credential.relay_origin = std::move(relay_origin);
  credential.device_token = std::move(device_token);
  co_return credential;
}

// LAN first (with the relay behind it when there is one), or the relay alone.
[[nodiscard]] std::expected<std::shared_ptr<vorn_transport::client::TransportClient>, TransportError> create_client(
    const tarnwick_core_net::runtime::Executor& executor, Credential credential) {
  using vorn_transport::client::TransportClient;
  // The credential is asked before it is moved away; whichever branch runs takes it over whole.
  if (credential.is_relay_only()) return TransportClient::create_relay_only(executor, std::move(credential));
  return TransportClient::create(executor, std::move(credential));
}

// Takes over both shared pointers: the opener becomes the config's carrier opener and the tracker
// lives on inside the status hook, so neither depends on the locals of start.
journal_bridge::JournalBridgeConfig bridge_config(const client::LinkServeSettings& settings,
                                                  std::shared_ptr<carrier_dial::TarnwickCarrierOpener> opener,
                                                  std::shared_ptr<status_tracker::StatusTracker> tracker) {
  journal_bridge::JournalBridgeConfig config;
  config.settings = vorn_core::bridge::BridgeSettings{.cap_cookie_name = std::string(kCapabilityCookieName),
                                                      .cookie_prefix = {},
                                                      .observer_header = std::string(kObserverHeader),
                                                      .protocol_version_header = std::string(kProtocolVersionHeader)};
  config.endpoint_hosts = endpoint_hosts(settings.bundle.endpoints);
  // Every response is streamed to the local client as it arrives.
  config.stream_response = [](const vorn_core::bridge::RequestHead&) { return true; };
  config.local_route = status_route::status_route_hook(std::move(tracker));
  config.extra_headers = [](const vorn_core::bridge::RequestHead&) { return vorn_core::bridge::Headers{}; };
  config.max_request_body = kMaxRequestBody;
  config.port = settings.port;
  config.without_capability = true;
  config.carrier_opener = std::move(opener);
  return config;
}

// Sorts a bridge that did not start by its error type. For port 8080 already taken, the result is
// BindFailed with address_in_use true and port 8080; another Io error gives the same with
// address_in_use false. An error that is not Io becomes BridgeSetup and carries no port.
client::LinkServeFailure start_failure(const TransportError& error, std::uint16_t port) {
  if (const auto* io = std::get_if<transport_error::Io>(&error)) {
    return client::LinkServeFailure{.kind = Kind::BindFailed,
                                    .address_in_use = io->kind == vorn_transport::IoErrorKind::AddrInUse,
                                    .port = port};
  }
  return failure(Kind::BridgeSetup);
}

}  // namespace

asio::awaitable<std::expected<std::string, TransportError>> VornRelayEnrollment::enroll(std::string relay_origin,
                                                                                       std::string instance_id,
                                                                                       std::string home_attestation) {
  // The strings are held by value in the coroutine, but options_ is read through this object,
  // which must therefore outlive the awaited call.
  co_return co_await vorn_transport::relay_pairing::enroll_device(std::move(relay_origin), std::move(instance_id),
                                                                  std::move(home_attestation), options_);
}

std::expected<std::vector<std::uint8_t>, client::LinkServeFailure> ca_fp_prefix(
    const client::ObserverCredentialBundle& bundle) {
  auto certificates = vorn_transport::tls::parse_certs(client::join_pem_chain(bundle.ca_chain));
  if (!certificates) return std::unexpected(transport_failure(certificates.error()));
  // This check must precede front(), which is undefined on an empty vector.
  if (certificates->empty()) return std::unexpected(failure(Kind::CredentialInvalid));
  // Only the first certificate is hashed, so the order of ca_chain decides the pin: the same
  // certificates in another order can give a different one.
  const auto digest = vorn_core::ca::sha256(certificates->front());
  return std::vector<std::uint8_t>(digest.begin(), digest.begin() + kPinBytes);
}

// Ports are dropped and duplicates kept: two endpoints on one host yield that host twice.
std::vector<std::string> endpoint_hosts(const std::vector<client::LinkServeEndpoint>& endpoints) {
  std::vector<std::string> hosts;
  hosts.reserve(endpoints.size());
  for (const auto& endpoint : endpoints) hosts.push_back(endpoint.host);
  return hosts;
}

client::LinkServeFailure transport_failure(const TransportError& error) {
  return client::LinkServeFailure{.kind = Kind::Transport, .transport = link_transport_failure(error)};
}

// The port is read from the parameter in the initializer list, and the handle is moved only in the
// body. Members are initialized in declaration order and bridge_ comes before port_, so moving the
// handle in the list would have port_ read from a moved-from object.
VornLinkServeSession::VornLinkServeSession(std::unique_ptr<tarnwick_core_net::runtime::Runtime> runtime,
                                           journal_bridge::JournalBridgeHandle bridge,
                                           std::shared_ptr<const vorn_transport::client::TransportClient> client)
    : runtime_(std::move(runtime)), client_(std::move(client)), port_(bridge.port()) {
  bridge_.emplace(std::move(bridge));
}

// After serve this runs stop a second time: bridge_ is then already empty and finish is called
// again, so each step has to bear repetition.
VornLinkServeSession::~VornLinkServeSession() { stop(); }

// The handle goes while its runtime still exists. The members keep the same order, since runtime_
// is declared first and so destroyed last.
void VornLinkServeSession::stop() {
  bridge_.reset();  // tells the bridge to stop; the runtime's end cancels what is left
  if (runtime_) runtime_->finish(std::chrono::milliseconds(0));
}

std::expected<void, client::LinkServeFailure> VornLinkServeSession::serve(client::ShutdownSignal& shutdown) {
  // Only the signal ends serving: a failed carrier or a client's error is the bridge's to answer.
  (void)shutdown.wait();
  // A second call to serve finds bridge_ empty, since stop has reset it, and must not dereference
  // it.
  if (bridge_ && runtime_) {
    // Its result is the bridge's final status, which nobody reads here.
    (void)block_on(*runtime_, bridge_->wait_until_stopped(), "the link gateway's stop");
  }
  // Comes after the wait, because it drops the handle the wait works on.
  stop();
  return {};
}

std::expected<std::unique_ptr<client::LinkServeSession>, client::LinkServeFailure> VornLinkServeRunner::start(
    client::LinkServeSettings settings) {
  // Declared ahead of everything built on it, so an early return destroys the client and the
  // bridge result first and the runtime last.
  std::unique_ptr<tarnwick_core_net::runtime::Runtime> runtime;
  try {
    runtime = std::make_unique<tarnwick_core_net::runtime::Runtime>(2);
  } catch (const std::exception&) {
    return std::unexpected(failure(Kind::RuntimeUnavailable));
  }

  // The enrollment pointer is dereferenced unchecked, even for a direct link, so a custom
  // ServeStarter must supply one.
  auto credential =
      block_on(*runtime, start_link_credential(settings, *starter_.enrollment), "the link gateway's start");
  if (!credential) return std::unexpected(credential.error());

  // The control options are set directly after creation, before the opener or the bridge gets to
  // use the client.
  auto transport_client = create_client(runtime->executor(), std::move(*credential));
  if (!transport_client) return std::unexpected(transport_failure(transport_client.error()));
  (*transport_client)->set_control_options(limits_.control);

  auto tracker = std::make_shared<status_tracker::StatusTracker>(starter_.clock);
  // The client and tracker pointers are passed without a move because both are needed again: the
  // tracker for the bridge config, the client for the session.
  auto opener = std::make_shared<carrier_dial::TarnwickCarrierOpener>(settings.label, *transport_client, tracker,
                                                                      limits_.dial);
  auto bridge = block_on(*runtime,
                         journal_bridge::start(runtime->executor(),
                                               bridge_config(settings, std::move(opener), std::move(tracker))),
                         "the link gateway's start");
  if (!bridge) return std::unexpected(start_failure(bridge.error(), settings.port));
  return std::make_unique<VornLinkServeSession>(std::move(runtime), std::move(*bridge), std::move(*transport_client));
}

}  // namespace tarnwick_core_tarn_link::serve
