// Proposals that two entities are one: their listing line, the option values sent as numbers
// when they are numbers, and the failure a reply itself reports.
#pragma once

#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// A JSON integer when `text` is an optional sign and decimal digits within the signed 64-bit
// range; otherwise the text itself as a JSON string.
JsonValue integer_or_text(std::string_view text);

// "Error: {error}" on stderr, exit 1: the reply's own `error` ("operation failed" when it has none).
CommandOutput result_error_output(const JsonValue& reply);

// "{source} -> {target}  [{status}]  facet={facet}  detections={n}  needs={n}  last={last}"
std::string merge_candidate_line(const JsonValue& item);

}  // namespace tarnwick_core_tarn_client::handlers::entities
