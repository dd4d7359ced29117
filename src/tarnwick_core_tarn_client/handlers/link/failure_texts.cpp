/*
 * Turns link failures into the sentences shown to the user. There are two entry points, one for
 * serving and one for pairing, and each first switches on the failure's own kind, handing
 * transport failures to a helper of its own. The two helpers word the same transport kinds
 * differently: serving advises a retry, a new join or a settings check, while pairing mostly names
 * the cause and asks for a new code. A transport failure's detail byte has no meaning by itself;
 * it is read according to the transport kind.
 */
#include "tarnwick_core_tarn_client/handlers/link/failure_texts.h"

#include <fmt/format.h>

namespace tarnwick_core_tarn_client::handlers::link {

namespace {

// The byte is cast to the enumeration unchecked, so it can hold a value that matches no case. Such
// a value leaves the switch and gets the general sentence at the end. With no default label, a
// compiler that warns about unhandled enumerators can point out a newly added kind.
std::string relay_termination_text(std::uint8_t kind) {
  switch (static_cast<RelayTerminationKind>(kind)) {
    case RelayTerminationKind::HomeOffline:
      return "The relay reports the home journal is offline. Start the journal or use --direct on LAN/VPN.";
    case RelayTerminationKind::Unauthorized:
      return "The relay rejected this observer token. Re-run tarn link join for this observer.";
    case RelayTerminationKind::UnknownInstance:
      return "The relay does not know this journal instance. Re-run tarn link join.";
    case RelayTerminationKind::PairWindowClosed:
      return "The relay pairing window is closed. Re-run tarn link join from a fresh code.";
    case RelayTerminationKind::Overflow:
      return "The relay is temporarily overloaded. Retry or use --direct on LAN/VPN.";
    case RelayTerminationKind::AbnormalClose:
      return "The relay connection closed abnormally. Retry or use --direct on LAN/VPN.";
    case RelayTerminationKind::UpgradeRejected:
      return "The relay rejected the WebSocket upgrade. Check --relay-url and retry.";
    case RelayTerminationKind::Stalled:
      return "The relay connection stalled. Retry or use --direct on LAN/VPN.";
  }
  // The link client produces only the kinds above.
  return "The relay connection ended unexpectedly. Retry or use --direct on LAN/VPN.";
}

// Wording for a failure while serving. Here credentials already exist, so the advice separates
// trouble that may pass, where a retry is enough, from bad or stale pairing data, which needs a
// new join.
std::string transport_text(const LinkTransportFailure& transport) {
  switch (transport.kind) {
    case LinkTransportKind::Io:
      return "Link transport I/O failed while serving. Check that the journal is reachable on LAN/VPN or relay, then retry.";
    case LinkTransportKind::Tls:
      return "Secure link handshake failed. Re-run tarn link join if the journal certificate or pairing changed.";
    case LinkTransportKind::Crypto:
      return "Link credential material is invalid. Re-run tarn link join for this observer.";
    case LinkTransportKind::Mux:
      return "VORN stream framing failed while serving. Retry; re-pair if it continues.";
    case LinkTransportKind::Http:
      return "The journal response over the link could not be parsed. Update both peers or retry.";
    case LinkTransportKind::Json:
      return "Relay or bridge JSON could not be parsed. Check the relay URL and retry.";
    case LinkTransportKind::PairLink:
      return "Stored pairing data is invalid. Re-run tarn link join for this observer.";
    case LinkTransportKind::Pairing:
      return "Link credential or relay enrollment failed. Re-run tarn link join if retrying does not fix it.";
    case LinkTransportKind::HttpStatus:
      return fmt::format("The paired journal rejected the link request with HTTP {}.", transport.status);
    case LinkTransportKind::RelayTermination:
      // For this kind the detail byte holds the relay's termination kind, and status plays no part
      // in the text.
      return relay_termination_text(transport.detail);
    case LinkTransportKind::RelayControlRejected:
      // For this kind only the lowest bit of detail counts: set means a token refresh was
      // rejected, clear means an enrollment. A detail of 3 therefore reads as a refresh and 2 as
      // an enrollment. The pairing text tests the same bit, so both must change together.
      return transport.detail & 1
                 ? fmt::format("Relay token refresh was rejected with HTTP {}. Re-run tarn link join for this observer.",
                               transport.status)
                 : fmt::format(
                       "Relay enrollment was rejected with HTTP {}. Re-run tarn link join if the bundle attestation is stale.",
                       transport.status);
    case LinkTransportKind::NoEndpoint:
      return "No journal endpoint is available. Re-run tarn link join or pass --relay-url unless using --direct intentionally.";
    case LinkTransportKind::NotPaired:
      return "Link credentials are missing. Run tarn link join before tarn link serve.";
    case LinkTransportKind::LocalOffset:
      return "Local offset lookup failed. Check the system clock and retry.";
  }
  return "Link transport failed while serving. Retry; re-pair if it continues.";
}

// The name is a short cause inside the brackets: "tls" gives "Pairing failed (tls). Generate a new
// pair code and retry."
std::string retry_text(std::string_view name) {
  return fmt::format("Pairing failed ({}). Generate a new pair code and retry.", name);
}

// Gives the short names that retry_text places in its brackets, where relay_termination_text gives
// whole sentences. A new termination kind needs an entry in both functions, or it falls back to
// the general wording in the one left out.
std::string relay_termination_name(std::uint8_t kind) {
  switch (static_cast<RelayTerminationKind>(kind)) {
    case RelayTerminationKind::HomeOffline:
      return "relay-home-offline";
    case RelayTerminationKind::Unauthorized:
      return "relay-unauthorized";
    case RelayTerminationKind::UnknownInstance:
      return "relay-unknown-instance";
    case RelayTerminationKind::PairWindowClosed:
      return "relay-pair-window-closed";
    case RelayTerminationKind::Overflow:
      return "relay-overflow";
    case RelayTerminationKind::AbnormalClose:
      return "relay-abnormal";
    case RelayTerminationKind::UpgradeRejected:
      return "relay-upgrade-rejected";
    case RelayTerminationKind::Stalled:
      return "relay-stalled";
  }
  return "relay-terminated";
}

// Shared by a pairing with no endpoint and by failure kinds that match no case, in both the
// transport switch and the outer one.
constexpr std::string_view kNoPairingListener = "Could not connect to the pairing listener.";

// A pairing's transport failure: the user is told to start again with a fresh code.
std::string pairing_transport_text(const LinkTransportFailure& transport) {
  switch (transport.kind) {
    case LinkTransportKind::Io:
      return retry_text("io");
    case LinkTransportKind::Tls:
      return retry_text("tls");
    case LinkTransportKind::Crypto:
      return retry_text("crypto");
    case LinkTransportKind::Mux:
      return retry_text("mux");
    case LinkTransportKind::Http:
      return retry_text("http");
    case LinkTransportKind::Json:
      return retry_text("json");
    case LinkTransportKind::PairLink:
      return retry_text("pair-link");
    case LinkTransportKind::Pairing:
      return retry_text("pairing");
    case LinkTransportKind::HttpStatus:
      // The status is shown as received, so 410 reads "Pairing failed (HTTP 410): ...". The
      // explanation after it is the same for every status.
      return fmt::format("Pairing failed (HTTP {}): the pairing window is closed or the code was already used.",
                         transport.status);
    case LinkTransportKind::RelayTermination:
      // A closed window is the one termination with its own sentence, since it tells the user the
      // code has run out. The others go through their short name: a stalled relay reads "Pairing
      // failed (relay-stalled). Generate a new pair code and retry."
      if (transport.detail == static_cast<std::uint8_t>(RelayTerminationKind::PairWindowClosed)) {
        return "Pairing failed: the pairing window is closed or expired. Generate a new pair code and retry.";
      }
      return retry_text(relay_termination_name(transport.detail));
    case LinkTransportKind::RelayControlRejected:
      return fmt::format("Relay rejected device enrollment ({} HTTP {}).",
                         transport.detail & 1 ? "relay-control-token-refresh" : "relay-control-enroll-device",
                         transport.status);
    case LinkTransportKind::NotPaired:
      return retry_text("not-paired");
    case LinkTransportKind::LocalOffset:
      return retry_text("local-offset");
    // Leaves the switch to reach the listener sentence below, the same one an unknown kind gets.
    case LinkTransportKind::NoEndpoint:
      break;
  }
  return std::string(kNoPairingListener);
}

}  // namespace

// Entry point for serving. The port and address_in_use fields are read only for a failed bind, and
// the transport record only for a transport failure, so the other kinds need not fill them.
std::string link_serve_error_message(const LinkServeFailure& failure) {
  switch (failure.kind) {
    case LinkServeFailure::Kind::CredentialInvalid:
      return "Link credentials are invalid. Run tarn link join before tarn link serve.";
    case LinkServeFailure::Kind::BindFailed:
      return failure.address_in_use
                 ? fmt::format("cannot bind 127.0.0.1:{}: address already in use. Another `tarn link serve` or Zudevo "
                               "may already be using that port.",
                               failure.port)
                 : fmt::format("cannot bind 127.0.0.1:{}: bind failed", failure.port);
    case LinkServeFailure::Kind::RuntimeUnavailable:
      return "Native link runtime is unavailable. Reinstall tarnwick-core and retry.";
    case LinkServeFailure::Kind::BridgeSetup:
      return "Native link bridge setup failed before serving. Retry after reinstalling tarnwick-core.";
    case LinkServeFailure::Kind::Transport:
      return transport_text(failure.transport);
  }
  // A kind outside the enumeration is reported like a failed bridge setup; the two texts are kept
  // equal by hand.
  return "Native link bridge setup failed before serving. Retry after reinstalling tarnwick-core.";
}

// Entry point for pairing. A missing attestation has a fixed text without the usual advice to
// generate a new code, as it describes the response and not the connection.
std::string pairing_error_message(const LinkJoinFailure& failure) {
  switch (failure.kind) {
    case LinkJoinFailure::Kind::Transport:
      return pairing_transport_text(failure.transport);
    case LinkJoinFailure::Kind::MissingAttestation:
      return "Pair response missing home_attestation";
    case LinkJoinFailure::Kind::RuntimeUnavailable:
      // The reason is added only when there is one, which avoids a dangling colon: "no threads"
      // gives "(runtime-unavailable: no threads)" and an empty reason gives
      // "(runtime-unavailable)".
      return retry_text(failure.reason.empty() ? std::string("runtime-unavailable")
                                               : fmt::format("runtime-unavailable: {}", failure.reason));
  }
  return std::string(kNoPairingListener);
}

}  // namespace tarnwick_core_tarn_client::handlers::link
