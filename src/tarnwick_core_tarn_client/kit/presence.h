// Secrets shown as presence only. Replies that describe API keys or credentials may carry the
// secret itself; a command prints whether each one is set, never its text, because a secret on
// a terminal or in a log cannot be taken back.
#pragma once

#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::kit {

// `value` with every string, at any depth, replaced by true when it is non-empty and false when
// it is empty. Objects and arrays keep their members and order; booleans, numbers and null stay.
JsonValue presence_only(const JsonValue& value);

// When `object` is an object holding `key`, that member becomes its presence_only form.
void mask_member(JsonValue& object, std::string_view key);

}  // namespace tarnwick_core_tarn_client::kit
