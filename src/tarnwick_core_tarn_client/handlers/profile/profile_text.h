// The text forms of one person's profile: the full report with its three item tables, the
// brief and the cadence.
#pragma once

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::profile_text {

// A reply that is not an object reads as one without members.
std::vector<std::string> full_lines(const JsonValue& reply);
std::vector<std::string> brief_lines(const JsonValue& reply);
std::vector<std::string> cadence_lines(const JsonValue& reply);

}  // namespace tarnwick_core_tarn_client::handlers::profile_text
