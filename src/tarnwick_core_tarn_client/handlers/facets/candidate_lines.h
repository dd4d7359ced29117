// How facet candidates and the answers to accepting or dismissing one read as text.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::facets {

// "{name}  [{status}]  count={count}  last={last_surfaced}"; a missing name, status or
// last_surfaced is empty, a missing count "None".
std::string candidate_line(const JsonValue& candidate);

// The line for the reply's "status" ("None" when it is not a string); `action` is "accept" or
// "dismiss" and names the fallback line.
std::string decision_line(const JsonValue& reply, std::string_view action, std::string_view name_key);

}  // namespace tarnwick_core_tarn_client::handlers::facets
