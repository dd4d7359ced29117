// How the network commands show reply values: ages relative to now, value text with JSON's
// lower-case booleans, yes/no truthiness where no floating-point number is true, the reach
// posture and the private network's state.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::network {

// "never" for a missing, non-string or empty member; the text unchanged when it is not
// "YYYY-MM-DDTHH:MM:SSZ"; else "{n} {unit}s ago" (or "1 {unit} ago") counted from `now`.
std::string relative_age(std::chrono::system_clock::time_point now, const JsonValue& item, std::string_view key);
// The age of whole seconds `age` (negative for the future) in the units above, without "ago".
std::string age_text(std::int64_t age);

// Missing, null, false, 0, every floating-point number, an integer beyond the signed 64-bit
// range and empty texts, arrays and objects are false; everything else is true.
bool is_truthy(const JsonValue* value);
// "yes" or "no" by is_truthy.
std::string yes_no(const JsonValue* value);

// "private network" when the object's "posture" is exactly "vorn", else "direct".
std::string posture_text(const JsonValue& object);
// enabled, not enabled, needs repair, another non-empty text as it is, or unknown.
std::string state_text(const JsonValue* state);

// Appends a heading and one line per device (nothing for no devices), after an empty line when
// `lines` already holds some.
void device_section_lines(std::chrono::system_clock::time_point now, std::vector<std::string>& lines,
                          std::string_view heading, std::span<const JsonValue> devices);

}  // namespace tarnwick_core_tarn_client::handlers::network
