/*
 * Exchanges a relay device token for a fresh one and sorts the result into three outcomes.
 * refresh_token posts the old token and judges the status before it looks for a token: a refusal
 * is settled by the code, with expired_reason consulted for 401 alone, while a success goes
 * through device_token_of and the JWT claims decoder. An error from the exchange itself collapses
 * into Failed.
 */
#include "vorn_transport/relay_token.h"

#include <nlohmann/json.hpp>

#include "vorn_core/jwt.h"
#include "vorn_core/strict_json.h"
#include "vorn_transport/relay_pairing.h"

namespace vorn_transport::relay_token {

namespace asio = boost::asio;

bool expired_reason(std::string_view body) {
  auto value = vorn_core::strict_json::read(body);
  if (!value || !value->is_object()) return false;
  const auto reason = value->find("reason");
  return reason != value->end() && reason->is_string() && reason->get_ref<const std::string&>() == "expired";
}

asio::awaitable<RefreshOutcome> refresh_token(std::string origin, std::string device_token,
                                              relay_http::PostOptions options) {
  const RefreshOutcome failed{RefreshOutcomeKind::Failed};
  const RefreshOutcome rejected{RefreshOutcomeKind::Rejected};
  std::string body;
  try {
    nlohmann::ordered_json request = nlohmann::ordered_json::object();
    request["device_token"] = device_token;
    body = request.dump();
  } catch (const nlohmann::json::exception&) {
    co_return failed;
  }
  auto reply = co_await relay_http::post_json(std::move(origin), "/token/refresh", std::move(body), std::move(options));
  if (!reply) co_return failed;
  const std::string_view text(reinterpret_cast<const char*>(reply->body.data()), reply->body.size());
  if (!reply->is_success()) {
    if (reply->status == 403 || reply->status == 404) co_return rejected;
    // A 401 alone is ambiguous: {"reason":"expired"} gives Rejected, while another reason or a
    // body that is not a JSON object gives Failed.
    if (reply->status == 401 && expired_reason(text)) co_return rejected;
    co_return failed;
  }
  // A malformed reply ("relay refresh response malformed") is a transient failure like any other.
  auto token = relay_pairing::device_token_of(text);
  if (!token) co_return failed;
  // The token's signature is not checked; the claims are read only for exp.
  const auto claims = vorn_core::jwt::decode_unverified_claims(*token);
  if (!claims) co_return failed;
  co_return RefreshOutcome{RefreshOutcomeKind::Refreshed, std::move(*token), claims->exp};
}

}  // namespace vorn_transport::relay_token
