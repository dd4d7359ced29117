// One JSON request to the journal server through the transport seam, its reply decoded.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::kit {

// Sends one request (no extra headers, no retry) to `route` and decodes the reply: the JSON
// value of a 2xx reply, else the decoding's error; transport failures come back unchanged.
[[nodiscard]] std::expected<JsonValue, ZudevoError> request_json(HttpTransport& transport, Route route,
                                                                 std::vector<QueryParam> query,
                                                                 std::optional<JsonValue> body,
                                                                 TimeoutClass timeout_class);

// request_json with timeout class Standard, to a route: usually the command's own (kit::route of
// its record).
[[nodiscard]] std::expected<JsonValue, ZudevoError> zudevo_request(HttpTransport& transport, Route route,
                                                                   std::vector<QueryParam> query = {},
                                                                   std::optional<JsonValue> body = std::nullopt);

// One single-valued parameter for each present value, in order; an empty value is still sent.
std::vector<QueryParam> optional_query(
    std::initializer_list<std::pair<std::string_view, std::optional<std::string>>> pairs);

}  // namespace tarnwick_core_tarn_client::kit
