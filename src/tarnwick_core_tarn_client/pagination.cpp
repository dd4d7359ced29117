/*
 * Gathers a paged collection into one list, using the count of items received so far as the next
 * offset. Each reply is checked for shape before its items are taken. With a total of 250 and full
 * pages, the offsets are 0, 100 and 200.
 */
#include "tarnwick_core_tarn_client/pagination.h"

#include <string>

#include "tarnwick_core_tarn_client/kit/request.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::pagination {
namespace {

ZudevoError shape_error() { return ZudevoError{ZudevoError::ReadResponse{std::nullopt}}; }

}  // namespace

std::expected<std::vector<JsonValue>, ZudevoError> paginate_collection(HttpTransport& transport, kit::Route route,
                                                                       std::vector<QueryParam> base_query,
                                                                       std::optional<std::size_t> max_items) {
  std::vector<JsonValue> items;
  std::size_t offset = 0;
  while (true) {
    // A fresh copy each turn, since the query is moved into the request and must carry only one
    // limit and offset.
    std::vector<QueryParam> query = base_query;
    query.push_back(QueryParam::single("limit", "100"));
    query.push_back(QueryParam::single("offset", std::to_string(offset)));
    auto reply = kit::zudevo_request(transport, route, std::move(query), std::nullopt);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!reply->is_object()) return std::unexpected(shape_error());
    auto page = reply->find("items");
    // Floats and numbers past the signed 64-bit range do not qualify.
    auto total = kit::json_int64(kit::member(*reply, "total"));
    if (page == reply->end() || !page->is_array() || !total) return std::unexpected(shape_error());

    for (const JsonValue& item : *page) items.push_back(item);
    // A negative total is reached at once.
    const bool total_reached = *total <= 0 || items.size() >= static_cast<std::uint64_t>(*total);
    // Checked after the page is appended, so a cap of 0 still costs one request.
    if (max_items && items.size() >= *max_items) {
      items.resize(*max_items);
      return items;
    }
    if (total_reached) return items;
    // Without this the same offset would be requested again and again.
    if (page->empty()) return std::unexpected(shape_error());  // more promised than given
    // Advances by what came, not by 100: a page of 40 makes the next offset 40, so nothing is
    // skipped.
    offset += page->size();
  }
}

}  // namespace tarnwick_core_tarn_client::pagination
