// Fetching a whole collection from the journal server, 100 items a page.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::pagination {

// Requests `route` (a collection's GET) with the base query followed by limit=100 and offset=<items so far>, until
// "total" items (or `max_items`, when given: the list is then cut to it) have arrived. Every
// reply must be an object with an array "items" and a signed 64-bit integer "total"; a reply
// of another shape, or an empty page before the total is reached, is ReadResponse without a
// status. The first error ends it; items already fetched are dropped.
[[nodiscard]] std::expected<std::vector<JsonValue>, ZudevoError> paginate_collection(
    HttpTransport& transport, kit::Route route, std::vector<QueryParam> base_query, std::optional<std::size_t> max_items);

}  // namespace tarnwick_core_tarn_client::pagination
