/*
 * Turns a filled route, a query and an optional body into one ZudevoRequest, passes it to the
 * transport and decodes what comes back. The caller gets a single expected, whose error comes
 * either from the transport or from decode_response. zudevo_request only fixes the timeout class,
 * and optional_query builds the list that both take.
 */
#include "tarnwick_core_tarn_client/kit/request.h"

#include "tarnwick_core_tarn_client/decode.h"

namespace tarnwick_core_tarn_client::kit {

std::expected<JsonValue, ZudevoError> request_json(HttpTransport& transport, Route route, std::vector<QueryParam> query,
                                                   std::optional<JsonValue> body, TimeoutClass timeout_class) {
  auto response = transport.request(ZudevoRequest{
      .path = std::move(route.path),
      .query = std::move(query),
      .headers = {},
      .body = std::move(body),
      .method = route.method,
      .timeout_class = timeout_class,
  });
  // A failed send leaves no response to decode, so its error is moved out here.
  if (!response) return std::unexpected(std::move(response.error()));
  return decode_response(*response);
}

std::expected<JsonValue, ZudevoError> zudevo_request(HttpTransport& transport, Route route, std::vector<QueryParam> query,
                                                     std::optional<JsonValue> body) {
  return request_json(transport, std::move(route), std::move(query), std::move(body), TimeoutClass::Standard);
}

std::vector<QueryParam> optional_query(
    std::initializer_list<std::pair<std::string_view, std::optional<std::string>>> pairs) {
  std::vector<QueryParam> query;
  // Elements of an initializer_list are const, so each present value is copied into its parameter.
  for (const auto& [key, value] : pairs) {
    if (value) query.push_back(QueryParam::single(std::string(key), *value));
  }
  return query;
}

}  // namespace tarnwick_core_tarn_client::kit
