/*
 * Opens a carrier to the home and turns a failed dial into the short texts the status tracker
 * keeps. dial_carrier lets dial_lan finish before it considers dial_relay, which calls
 * relay_attempt in a loop and decides from the termination kind whether to pause, refresh the
 * token or give up. Errors travel upward as values, and the outcome of the last stage is the one
 * recorded. The loops ask runtime::aborted() after failed attempts and pauses, so that an
 * abandoned dial starts no further round.
 */
#include "tarnwick_core_tarn_link/carrier_dial.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "tarnwick_core_net/runtime.h"
#include "tarnwick_core_tarn_link/lan_carrier.h"
#include "vorn_core/relay.h"
#include "vorn_transport/relay.h"
#include "vorn_transport/relay_dial.h"
#include "vorn_transport/relay_token.h"

namespace tarnwick_core_tarn_link::carrier_dial {

namespace asio = boost::asio;
namespace runtime = tarnwick_core_net::runtime;
namespace te = vorn_transport::transport_error;

namespace {

std::string termination_reason(vorn_transport::RelayTerminationKind kind) {
  using K = vorn_transport::RelayTerminationKind;
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added later. The return after the switch covers a value outside the list.
  switch (kind) {
    case K::HomeOffline: return "relay-home-offline";
    case K::Unauthorized: return "relay-unauthorized";
    case K::UnknownInstance: return "relay-unknown-instance";
    case K::PairWindowClosed: return "relay-pair-window-closed";
    case K::Overflow: return "relay-overflow";
    case K::Abnormal: return "relay-abnormal";
    case K::UpgradeRejected: return "relay-upgrade-rejected";
    case K::Stalled: return "relay-stalled";
  }
  return "relay-abnormal";
}

// The LAN errors after which the relay is worth a try.
bool falls_back_to_relay(const vorn_transport::TransportError& error) {
  // Connect and handshake time-outs on the LAN arrive as Io, so they count here too. With any
  // other error the dial ends without trying the relay.
  return std::holds_alternative<te::Io>(error) || std::holds_alternative<te::Tls>(error) ||
         std::holds_alternative<te::NoEndpoint>(error);
}

// What the dial endpoint means by answering the upgrade with `status`.
vorn_transport::RelayTerminationKind session_refusal(std::uint16_t status) {
  using K = vorn_transport::RelayTerminationKind;
  // A 503 leads to a retry after a pause and a 401 to a token refresh in dial_relay. A 404, or any
  // other status such as 500, ends the dial on the first answer.
  switch (status) {
    case 503: return K::HomeOffline;
    case 401: return K::Unauthorized;
    case 404: return K::UnknownInstance;
    default: return K::UpgradeRejected;
  }
}

// The relay's passing troubles: worth another attempt after a pause.
bool retried_after_pause(vorn_transport::RelayTerminationKind kind) {
  using K = vorn_transport::RelayTerminationKind;
  // UnknownInstance, PairWindowClosed and UpgradeRejected are left out and end the dial at once.
  // Unauthorized is left out because dial_relay answers it with a refresh instead of a pause.
  return kind == K::HomeOffline || kind == K::Overflow || kind == K::Abnormal || kind == K::Stalled;
}

}  // namespace

std::string failure_reason(const vorn_transport::TransportError& error) {
  // The branch is picked by type at compile time. The final else takes every alternative not named
  // above it, so one added to TransportError would report "local-offset" until it gets its own
  // branch.
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, te::Io>) return "io";
        else if constexpr (std::is_same_v<E, te::Tls>) return "tls";
        else if constexpr (std::is_same_v<E, te::Crypto>) return "crypto";
        else if constexpr (std::is_same_v<E, te::Mux>) return "mux";
        else if constexpr (std::is_same_v<E, te::Http>) return "http";
        else if constexpr (std::is_same_v<E, te::Json>) return "json";
        else if constexpr (std::is_same_v<E, te::PairLink>) return "pair-link";
        else if constexpr (std::is_same_v<E, te::Pairing>) return "pairing";
        else if constexpr (std::is_same_v<E, te::HttpStatus>) return "rejected";
        else if constexpr (std::is_same_v<E, te::RelayTermination>) return termination_reason(e.kind);
        else if constexpr (std::is_same_v<E, te::RelayControl>)
          return e.operation == vorn_transport::RelayControlOperation::EnrollDevice ? "relay-control-enroll-device"
                                                                                   : "relay-control-token-refresh";
        else if constexpr (std::is_same_v<E, te::NoEndpoint>) return "no-endpoint";
        else if constexpr (std::is_same_v<E, te::NotPaired>) return "not-paired";
        else return "local-offset";
      },
      error);
}

// Picks one of a few fixed sentences and leaves out the error's own text. An Overflow termination,
// for example, has the reason "relay-overflow" but only the general detail "link carrier failed".
std::string failure_detail(const vorn_transport::TransportError& error) {
  if (const auto* termination = std::get_if<te::RelayTermination>(&error)) {
    if (termination->kind == vorn_transport::RelayTerminationKind::HomeOffline) return "relay reports home offline";
    if (termination->kind == vorn_transport::RelayTerminationKind::Unauthorized) return "relay rejected link credentials";
  }
  // Both control operations share this detail; only the reason tells enrolment from token refresh.
  if (std::holds_alternative<te::RelayControl>(error)) return "relay rejected link credentials";
  if (std::holds_alternative<te::NoEndpoint>(error)) return "no journal endpoint is available";
  if (std::holds_alternative<te::NotPaired>(error)) return "link credentials are missing";
  return "link carrier failed";
}

TarnwickCarrierOpener::TarnwickCarrierOpener(std::string label,
                                             std::shared_ptr<vorn_transport::client::TransportClient> client,
                                             std::shared_ptr<status_tracker::StatusTracker> tracker, DialLimits limits)
    : label_(std::move(label)), client_(std::move(client)), tracker_(std::move(tracker)), limits_(limits) {}

std::expected<vorn_core::bridge::Headers, vorn_transport::TransportError> TarnwickCarrierOpener::proxy_headers(
    const vorn_core::bridge::Headers& headers) {
  // Works on a copy, so the caller's headers stay as they were. The result type leaves room for an
  // error, but this opener never returns one.
  vorn_core::bridge::Headers out = headers;
  out.emplace_back("X-Tarnwick-Observer", label_);
  out.emplace_back("X-Tarnwick-Protocol-Version", "2");
  return out;
}

asio::awaitable<TarnwickCarrierOpener::DialOutcome> TarnwickCarrierOpener::dial_carrier() {
  auto outcome = co_await dial_lan();
  // An abandoned dial ends without a record: the bridge that dropped it is shutting down.
  if (co_await runtime::aborted()) co_return outcome;
  const auto& relay_origin = client_->credential().relay_origin;
  // `!outcome` must come first, because error() may only be read from a failed result. If the
  // error kind, the relay origin or the device token does not allow the relay, the LAN error stays
  // the outcome.
  if (!outcome && falls_back_to_relay(outcome.error()) && relay_origin && client_->has_device_token()) {
    outcome = co_await dial_relay(*relay_origin);
    if (co_await runtime::aborted()) co_return outcome;
  }
  // When the relay was tried, this is its outcome: a LAN failure followed by a relay success
  // counts as a success, and if both fail only the relay's reason is recorded.
  if (outcome) {
    tracker_->record_success();
  } else {
    tracker_->record_failure(failure_reason(outcome.error()), failure_detail(outcome.error()));
  }
  co_return outcome;
}

asio::awaitable<TarnwickCarrierOpener::DialOutcome> TarnwickCarrierOpener::dial_lan() {
  const auto& endpoints = client_->credential().lan_endpoints;
  std::optional<vorn_transport::TransportError> last;
  // With the default limits the pauses after the five passes are 250, 500, 750, 1000 and 1250 ms,
  // 3.75 seconds in all besides the connecting itself. An empty list skips the loop and leaves
  // `last` unset, which becomes NoEndpoint below.
  for (int pass = 0; pass < limits_.lan_passes && !endpoints.empty(); ++pass) {
    for (const auto& endpoint : endpoints) {
      auto carrier = co_await lan_carrier::open(endpoint, client_->tls(), {limits_.lan_connect, limits_.lan_handshake});
      if (carrier) co_return vorn_transport::journal_bridge::DialedCarrier{std::move(*carrier), std::nullopt};
      // Replaces the error of the endpoint before it. It is stored ahead of the abort check
      // because that exit returns it.
      last = std::move(carrier.error());
      if (co_await runtime::aborted()) co_return std::unexpected(std::move(*last));
    }
    co_await runtime::expire_after((pass + 1) * limits_.lan_pause_step);
    if (co_await runtime::aborted()) break;
  }
  if (!last) co_return std::unexpected(te::NoEndpoint{});
  co_return std::unexpected(std::move(*last));
}

asio::awaitable<TarnwickCarrierOpener::DialOutcome> TarnwickCarrierOpener::dial_relay(const std::string& relay_origin) {
  using vorn_transport::relay_token::RefreshOutcomeKind;
  const te::RelayTermination unauthorized{vorn_transport::RelayTerminationKind::Unauthorized};

  const std::string held = co_await client_->live_device_token();
  // Renews a token that is due before the first attempt is spent on it. Only a Rejected refresh
  // ends the dial here; after any other outcome the attempts go on with the token the client then
  // holds.
  if (vorn_transport::client::token_should_refresh(held, static_cast<std::int64_t>(vorn_transport::client::now_secs()))) {
    const auto refreshed = co_await client_->refresh_device_token(relay_origin, held);
    if (refreshed.kind == RefreshOutcomeKind::Rejected) co_return std::unexpected(unauthorized);
  }

  int attempts = 0;
  bool forced_refresh_used = false;
  for (;;) {
    // Read anew in each round, so that the attempt after a refresh does not reuse the refused
    // token.
    const std::string token = co_await client_->live_device_token();
    auto outcome = co_await relay_attempt(relay_origin, token);
    if (outcome || co_await runtime::aborted()) co_return outcome;
    const auto* termination = std::get_if<te::RelayTermination>(&outcome.error());
    // Only relay terminations have retry rules; any other error, such as a failed inner handshake
    // reported as Tls, is final.
    if (termination == nullptr) co_return outcome;
    if (retried_after_pause(termination->kind)) {
      // With relay_attempts at 5 the pauses are 250, 500, 750 and 1000 ms, and the fifth passing
      // failure returns without one. A round that ends in Unauthorized is not counted, so one dial
      // can make up to six attempts.
      if (++attempts >= limits_.relay_attempts) co_return outcome;
      co_await runtime::expire_after(attempts * limits_.relay_pause_step);
      if (co_await runtime::aborted()) co_return outcome;
      continue;
    }
    // The flag lasts for the whole dial, so a second Unauthorized is final even if passing
    // failures came between the two.
    if (termination->kind != vorn_transport::RelayTerminationKind::Unauthorized || forced_refresh_used) {
      co_return outcome;
    }
    // The relay refused the token: one forced refresh per dial, then the next attempt at once.
    forced_refresh_used = true;
    const auto refreshed = co_await client_->refresh_device_token(relay_origin, token);
    // Stricter than the check before the loop: this token has already been refused, so nothing but
    // a Refreshed outcome makes another attempt worthwhile.
    if (refreshed.kind != RefreshOutcomeKind::Refreshed) co_return std::unexpected(unauthorized);
  }
}

asio::awaitable<TarnwickCarrierOpener::DialOutcome> TarnwickCarrierOpener::relay_attempt(const std::string& relay_origin,
                                                                                         const std::string& token) {
  const auto url = vorn_core::relay::dial_url(relay_origin, client_->credential().instance_id);
  // A bad origin becomes a PairLink error, not a termination, so dial_relay returns it without a
  // retry.
  if (!url) {
    co_return std::unexpected(te::PairLink{"relay origin: " + std::string(vorn_core::relay::describe(url.error()))});
  }
  auto request = vorn_transport::relay::build_dial_request(*url, token);
  if (!request) co_return std::unexpected(request.error());
  // session_refusal translates the status of a refused upgrade into the termination kind that
  // dial_relay's retry rules read.
  auto connection = co_await vorn_transport::relay_dial::open_websocket(std::move(*request), limits_.relay_connect,
                                                                        nullptr, session_refusal);
  if (!connection) co_return std::unexpected(connection.error());
  // The connection is moved into the handshake, which has its own limit, separate from the one for
  // opening the WebSocket.
  auto inner =
      co_await vorn_transport::relay_dial::inner_handshake(std::move(*connection), client_->tls(), limits_.relay_handshake);
  if (!inner) co_return std::unexpected(inner.error());
  co_return vorn_transport::journal_bridge::DialedCarrier{std::move(inner->inner.carrier), std::move(inner->termination)};
}

}  // namespace tarnwick_core_tarn_link::carrier_dial
