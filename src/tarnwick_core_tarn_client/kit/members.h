// Copies of reply members for output that always has their place filled: a missing member, or
// one of the wrong type, is shown as an empty object or array.
#pragma once

#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::kit {

// A copy of `value` when it is an object, else {}.
JsonValue object_or_empty(const JsonValue* value);
// A copy of object[key] when it exists (whatever its type), else `fallback`.
JsonValue member_or(const JsonValue& object, std::string_view key, const JsonValue& fallback);

}  // namespace tarnwick_core_tarn_client::kit
