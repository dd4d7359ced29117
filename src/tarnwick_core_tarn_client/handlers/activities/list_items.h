// The pooled items of `activities list`: which ones a filter keeps, and the key they sort by.
// An item is {"record": {…}, "markdown": "…"}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::activities {

// (day, facet, created_at, id) of the item's record; ("", "", 0, "") without a record.
struct SortItemKey {
  std::string day;
  std::string facet;
  std::int64_t created_at = 0;
  std::string id;

  auto operator<=>(const SortItemKey&) const = default;
};

SortItemKey sort_item_key(const JsonValue& item);

struct ListFilters {
  std::optional<std::string> activity;      // exact
  std::optional<std::string> entity_lower;  // lower-cased, a substring of a lower-cased active entity
  std::optional<std::string> source;        // exact
};

// The item has a record (an object) and the record passes every filter given.
bool record_matches(const JsonValue& item, const ListFilters& filters);

}  // namespace tarnwick_core_tarn_client::handlers::activities
