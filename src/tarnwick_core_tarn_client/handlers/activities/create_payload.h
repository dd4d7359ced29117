// The body of `activities create` in its stdin form, checked member by member, and the
// segment-key check of --since-segment.
#pragma once

#include <expected>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::activities {

// {"title", "activity", "source"[, "description"][, "details"][, "participation"]} from the
// JSON object on standard input; the first fault is the error_output that ends the command.
[[nodiscard]] std::expected<JsonValue, CommandOutput> build_create_payload(std::string_view stdin_text, std::string_view source);

// "HHMMSS_LEN": six ASCII digits naming a time of day, "_", and one or more ASCII digits.
bool is_segment_key(std::string_view text);

}  // namespace tarnwick_core_tarn_client::handlers::activities
