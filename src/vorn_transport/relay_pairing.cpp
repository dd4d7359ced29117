/*
 * Trades a home's instance id and attestation for a relay device token with one JSON POST, and
 * turns PEM texts into one list of DER certificates. Enrolment builds the body, leaves the
 * exchange to post_json, judges the status and only then reads the token through device_token_of,
 * which the token refresh uses as well. Nothing is kept between calls.
 */
#include "vorn_transport/relay_pairing.h"

#include <nlohmann/json.hpp>

#include "vorn_core/strict_json.h"

namespace vorn_transport::relay_pairing {

namespace asio = boost::asio;

// An empty string passes: {"device_token":""} gives an engaged optional, so enroll_device tests
// for emptiness itself.
std::optional<std::string> device_token_of(std::string_view body) {
  auto reply = vorn_core::strict_json::read(body);
  if (!reply || !reply->is_object()) return std::nullopt;
  const auto token = reply->find("device_token");
  if (token == reply->end() || !token->is_string()) return std::nullopt;
  return token->get<std::string>();
}

asio::awaitable<std::expected<std::string, TransportError>> enroll_device(std::string origin, std::string instance_id,
                                                                          std::string home_attestation,
                                                                          relay_http::PostOptions options) {
  std::string body;
  // dump() throws on a string that is not valid UTF-8, so such input ends here, before anything is
  // sent.
  try {
    nlohmann::ordered_json request = nlohmann::ordered_json::object();
    request["instance_id"] = instance_id;
    request["home_attestation"] = home_attestation;
    body = request.dump();
  } catch (const nlohmann::json::exception& e) {
    co_return std::unexpected(transport_error::Json{e.what()});
  }
  auto reply = co_await relay_http::post_json(std::move(origin), "/enroll/device", std::move(body), std::move(options));
  if (!reply) co_return std::unexpected(reply.error());
  if (!reply->is_success()) {
    co_return std::unexpected(transport_error::RelayControl{RelayControlOperation::EnrollDevice, reply->status});
  }
  const std::string_view text(reinterpret_cast<const char*>(reply->body.data()), reply->body.size());
  auto token = device_token_of(text);
  if (!token || token->empty()) co_return std::unexpected(transport_error::Pairing{"relay enroll response malformed"});
  co_return std::move(*token);
}

std::expected<std::vector<tls::Der>, TransportError> parse_ca_chain(const std::vector<std::string>& pem_texts) {
  std::vector<tls::Der> chain;
  for (const std::string& pem : pem_texts) {
    auto certs = tls::parse_certs(pem);
    if (!certs) return std::unexpected(certs.error());
    for (tls::Der& der : *certs) chain.push_back(std::move(der));
  }
  // parse_certs succeeds with an empty list on text that holds no certificate, so certificate-free
  // input is caught only here.
  if (chain.empty()) return std::unexpected(transport_error::Pairing{"relay response missing ca chain"});
  return chain;
}

}  // namespace vorn_transport::relay_pairing
