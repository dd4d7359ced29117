/*
 * Copies JSON members, putting a substitute where the pointer is null or the lookup finds nothing.
 */
#include "tarnwick_core_tarn_client/kit/members.h"

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::kit {

JsonValue object_or_empty(const JsonValue* value) {
  // The null test comes first because is_object() needs a value.
  return value != nullptr && value->is_object() ? *value : JsonValue::object();
}

JsonValue member_or(const JsonValue& object, std::string_view key, const JsonValue& fallback) {
  const JsonValue* value = member(object, key);
  return value != nullptr ? *value : fallback;
}

}  // namespace tarnwick_core_tarn_client::kit
