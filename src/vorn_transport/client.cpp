/*
 * Builds the shared client from a device credential and guards the relay device token it dials
 * with. Both factories check the credential's shape and then meet in build, which parses the PEM
 * text, makes the pinned TLS configuration and sets up the token with its lock. Afterwards the
 * token is the only state these functions change: readers copy it under the lock, and a refresh
 * holds the same lock across its network request. The free functions at the end decide, from a
 * token's own claims and a given time, whether a refresh is due.
 */
#include "vorn_transport/client.h"

#include <chrono>
#include <limits>

#include "tarnwick_core_support/fatal.h"
#include "vorn_core/jwt.h"

namespace vorn_transport::client {

namespace asio = boost::asio;
namespace runtime = tarnwick_core_net::runtime;
using relay_token::RefreshOutcome;
using relay_token::RefreshOutcomeKind;

// The device token and the lock that serialises reading and refreshing it.
struct TransportClient::Token {
  // The lock is bound to the executor when the token is made, so a client without a token needs
  // neither.
  Token(const runtime::Executor& ex, std::string text) : lock(ex), value(std::move(text)) {}
  runtime::AsyncLock lock;
  std::string value;  // read and written only under `lock`
};

TransportClient::TransportClient(credential::DeviceCredential credential, std::unique_ptr<Token> token,
                                 tls::ClientConfig tls, PersistToken persist)
    : credential_(std::move(credential)), token_(std::move(token)), tls_(std::move(tls)), persist_(std::move(persist)) {}

// Defined here because the header only declares Token, and destroying the unique_ptr needs the
// complete type.
TransportClient::~TransportClient() = default;

namespace {

[[nodiscard]] std::expected<std::shared_ptr<TransportClient>, TransportError> build(const runtime::Executor& executor,
                                                                                    credential::DeviceCredential credential,
                                                                                    PersistToken persist) {
  std::unique_ptr<TransportClient::Token> token;
  // The token text is copied, not moved, so the credential stays whole. That copy is const in the
  // client: after a refresh, credential() still shows the token given at creation, and only
  // live_device_token gives the new one.
  if (credential.device_token) token = std::make_unique<TransportClient::Token>(executor, *credential.device_token);
  auto chain = tls::parse_certs(credential.client_cert_pem);
  if (!chain) return std::unexpected(chain.error());
  auto key = tls::parse_private_key(credential.private_key_pem);
  if (!key) return std::unexpected(key.error());
  auto config = tls::pinned_config(credential.ca_fingerprint_prefix, *chain, *key);
  if (!config) return std::unexpected(config.error());
  // The credential is moved only now, after the certificate, key and fingerprint have been read
  // from it.
  return std::make_shared<TransportClient>(std::move(credential), std::move(token), std::move(*config),
                                           std::move(persist));
}

}  // namespace

std::expected<std::shared_ptr<TransportClient>, TransportError> TransportClient::create(
    const runtime::Executor& executor, credential::DeviceCredential credential, PersistToken persist) {
  if (credential.relay_origin && credential.lan_endpoints.empty()) {
    return std::unexpected(transport_error::Pairing{"relay credential has no LAN endpoints"});
  }
  return build(executor, std::move(credential), std::move(persist));
}

std::expected<std::shared_ptr<TransportClient>, TransportError> TransportClient::create_relay_only(
    const runtime::Executor& executor, credential::DeviceCredential credential, PersistToken persist) {
  if (!credential.lan_endpoints.empty()) {
    return std::unexpected(transport_error::Pairing{
        "relay-only credential has LAN endpoints; use TransportClient::new for a credential with LAN endpoints"});
  }
  if (!credential.relay_origin || credential.relay_origin->empty()) {
    return std::unexpected(transport_error::Pairing{"relay-only credential has no relay origin"});
  }
  // With this check passed, build is certain to make a Token, which live_device_token requires.
  if (!credential.device_token || credential.device_token->empty()) {
    return std::unexpected(transport_error::Pairing{"relay-only credential has no device token"});
  }
  return build(executor, std::move(credential), std::move(persist));
}

asio::awaitable<std::string> TransportClient::live_device_token() const {
  tarnwick_core_support::check_invariant(token_ != nullptr, "live device token present for relay dial");
  // The guard lives until the coroutine ends, so the copy is finished before another task can
  // replace the text. A caller arriving during a refresh waits for its outcome.
  auto guard = co_await token_->lock.acquire();
  co_return token_->value;
}

asio::awaitable<RefreshOutcome> TransportClient::refresh_device_token(std::string relay_origin, std::string held) {
  if (!token_) co_return RefreshOutcome{RefreshOutcomeKind::Rejected};
  std::optional<RefreshOutcome> fresh;
  {
    auto guard = co_await token_->lock.acquire();
    // Two tasks may both hold A. The first replaces it with B under the lock; the second then
    // finds B where it held A, and returns without spending another request.
    if (token_->value != held) co_return RefreshOutcome{RefreshOutcomeKind::Refreshed};
    auto outcome = co_await relay_token::refresh_token(std::move(relay_origin), token_->value, control_options_);
    // On any other outcome the stored token stays as it was, and leaving the scope releases the
    // lock.
    if (outcome.kind != RefreshOutcomeKind::Refreshed) co_return RefreshOutcome{outcome.kind};
    // Copied rather than moved, because the outcome still has to carry the text out of the locked
    // scope to the callback.
    token_->value = outcome.device_token;
    fresh = std::move(outcome);
  }
  persist_token(fresh->device_token, fresh->exp);
  co_return RefreshOutcome{RefreshOutcomeKind::Refreshed};
}

void TransportClient::persist_token(const std::string& token, std::int64_t exp) const {
  if (persist_) persist_(token, exp);
}

bool token_should_refresh(std::string_view token, std::int64_t now) {
  const auto claims = vorn_core::jwt::decode_unverified_claims(token);
  if (!claims) return false;
  std::int64_t lifetime = 0;
  // The claims are unverified and may hold extreme values, so the subtraction is checked instead
  // of being allowed to overflow.
  if (__builtin_sub_overflow(claims->exp, claims->iat, &lifetime)) return false;
  constexpr std::int64_t kMaxLifetime = (std::int64_t{1} << 61) - 1;  // 4 * lifetime fits in 63 bits
  if (lifetime < 1 || lifetime > kMaxLifetime) return false;
  std::int64_t threshold = 0;
  // With iat 1000 and exp 2000 the lifetime is 1000 and the threshold 1800: a now of 1800 gives
  // false, 1801 gives true. Multiplying before dividing keeps precision for short lifetimes.
  if (__builtin_add_overflow(claims->iat, 4 * lifetime / 5, &threshold)) return false;
  return now > threshold;
}

std::uint64_t now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace vorn_transport::client
