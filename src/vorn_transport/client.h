// What the observer side holds once a device is paired: its credential, the pinned TLS
// configuration made from it, the relay device token behind an asynchronous lock, and an optional
// callback that persists a refreshed token. Created once per serving runtime and shared between
// the dialler's tasks, which may run on several threads.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "tarnwick_core_net/runtime.h"
#include "vorn_transport/carrier_io.h"
#include "vorn_transport/credential.h"
#include "vorn_transport/relay_http.h"
#include "vorn_transport/relay_token.h"
#include "vorn_transport/tls.h"
#include "vorn_transport/transport_error.h"

namespace vorn_transport::client {

// Stores a refreshed token (text, `exp` in seconds); called after the token lock is released,
// from any thread.
using PersistToken = std::function<void(const std::string& token, std::int64_t exp)>;

class TransportClient {
 public:
  // For credentials with LAN endpoints, and for those without a relay origin. Pairing "relay
  // credential has no LAN endpoints" for a relay-only credential; Tls for unusable certificate or
  // key PEM or a configuration OpenSSL refuses. The token lock lives on `executor`.
  [[nodiscard]] static std::expected<std::shared_ptr<TransportClient>, TransportError> create(
      const tarnwick_core_net::runtime::Executor& executor, credential::DeviceCredential credential,
      PersistToken persist = {});

  // For relay-only credentials: Pairing when the credential has LAN endpoints, or no (or an
  // empty) relay origin or device token; then as `create`.
  [[nodiscard]] static std::expected<std::shared_ptr<TransportClient>, TransportError> create_relay_only(
      const tarnwick_core_net::runtime::Executor& executor, credential::DeviceCredential credential,
      PersistToken persist = {});

  const credential::DeviceCredential& credential() const { return credential_; }
  // The pinned configuration for every carrier to the home.
  const tls::ClientConfig& tls() const { return tls_; }
  // Whether the client holds a device token (and so may dial through the relay).
  bool has_device_token() const { return token_ != nullptr; }

  // A copy of the current token. Only for a client that holds one (a broken invariant otherwise).
  boost::asio::awaitable<std::string> live_device_token() const;

  // Refreshes the token the caller holds, one refresh at a time: Refreshed without a request when
  // another task already replaced `held`; Rejected at once without a token; otherwise the relay's
  // answer, a new token stored (then persisted) on Refreshed. The returned outcome carries no token.
  boost::asio::awaitable<relay_token::RefreshOutcome> refresh_device_token(std::string relay_origin, std::string held);

  // Calls the persistence callback when there is one.
  void persist_token(const std::string& token, std::int64_t exp) const;

  // Where refresh requests go and how long they may take; tests point them at a loopback relay.
  void set_control_options(relay_http::PostOptions options) { control_options_ = std::move(options); }

  struct Token;

  TransportClient(credential::DeviceCredential credential, std::unique_ptr<Token> token, tls::ClientConfig tls,
                  PersistToken persist);
  ~TransportClient();

 private:
  const credential::DeviceCredential credential_;
  std::unique_ptr<Token> token_;
  const tls::ClientConfig tls_;
  const PersistToken persist_;
  relay_http::PostOptions control_options_;
};

// True when `now` is past iat + 4/5 of the token's lifetime (integer arithmetic), read from its
// unverified claims; false when they do not decode, the lifetime is not 1 to 2^61 - 1 seconds, or
// the sum overflows.
bool token_should_refresh(std::string_view token, std::int64_t now);

// Whole seconds since the Unix epoch; 0 for a clock before it.
std::uint64_t now_secs();

}  // namespace vorn_transport::client
