// The observer's link client, its I/O side (not the home's relay service).
// Device token refresh with the relay, and the rule that tells a refused token from a transient
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "vorn_transport/relay_http.h"

namespace vorn_transport::relay_token {

enum class RefreshOutcomeKind {
  Refreshed,  // a new token (from the relay, or another task's refresh at the client level)
  Rejected,   // the relay refuses this device token
  Failed,     // anything else; the cause is not kept
};

struct RefreshOutcome {
  RefreshOutcomeKind kind;
  std::string device_token;  // Refreshed by refresh_token: the new token
  std::int64_t exp = 0;      // and its `exp` claim
  bool operator==(const RefreshOutcome&) const = default;
};

// POST "/token/refresh" with {"device_token":...}. 403 and 404 reject the token, 401 does when
// `expired_reason` holds for its body; every other failure, a malformed reply and a new token
// whose claims cannot be read are Failed. Never an error.
boost::asio::awaitable<RefreshOutcome> refresh_token(std::string origin, std::string device_token,
                                                     relay_http::PostOptions options = {});

// True when the body is JSON whose member "reason" is the string "expired".
bool expired_reason(std::string_view body);

}  // namespace vorn_transport::relay_token
