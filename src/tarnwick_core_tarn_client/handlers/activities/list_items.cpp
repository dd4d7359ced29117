/*
 * Turns loosely shaped JSON items into typed sort keys and yes-or-no filter answers. Both entry
 * points first look up "record" and give up early unless it is an object; the field helpers then
 * cope with missing or oddly typed members, so callers need no shape check of their own.
 */
#include "tarnwick_core_tarn_client/handlers/activities/list_items.h"

#include <algorithm>

#include "tarnwick_core_tarn_client/kit/values.h"
#include "tarnwick_core_text/case_mapping.h"

namespace tarnwick_core_tarn_client::handlers::activities {
namespace {

// A string as it is, any other value as compact JSON.
std::string element_text(const JsonValue& value) {
  return value.is_string() ? value.get<std::string>() : kit::compact_json(value);
}

// A missing member gives "", but one that is present and null gives the text "null", so the two
// sort apart.
std::string key_text(const JsonValue& record, std::string_view key) {
  const JsonValue* value = kit::member(record, key);
  return value == nullptr ? "" : element_text(*value);
}

// Strings only: the number 5 does not equal "5".
bool string_equals(const JsonValue* value, const std::string& expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

}  // namespace

SortItemKey sort_item_key(const JsonValue& item) {
  const JsonValue* record = kit::member(item, "record");
  if (record == nullptr || !record->is_object()) return {};
  return SortItemKey{
      .day = key_text(*record, "day"),
      .facet = key_text(*record, "facet"),
      .created_at = kit::json_int64(kit::member(*record, "created_at")).value_or(0),
      .id = key_text(*record, "id"),
  };
}

bool record_matches(const JsonValue& item, const ListFilters& filters) {
  const JsonValue* record = kit::member(item, "record");
  if (record == nullptr || !record->is_object()) return false;
  if (filters.activity && !string_equals(kit::member(*record, "activity"), *filters.activity)) return false;
  if (filters.source && !string_equals(kit::member(*record, "source"), *filters.source)) return false;
  // This filter must stay last, because its any_of result is returned as the final answer. "ann"
  // keeps a record with the entity "Joanna"; an empty entity list matches nothing.
  if (filters.entity_lower) {
    const JsonValue* entities = kit::member(*record, "active_entities");
    if (entities == nullptr || !entities->is_array()) return false;
    return std::ranges::any_of(*entities, [&](const JsonValue& entity) {
      return tarnwick_core_text::lower_case_text(element_text(entity)).find(*filters.entity_lower) != std::string::npos;
    });
  }
  return true;
}

}  // namespace tarnwick_core_tarn_client::handlers::activities
