// The text forms of the journal-data trust report: the summary (capture, synthesis, consumer
// signals, brain-health lines, notes) and the full report (the summary and the notes of each
// facet that has gone silent).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_core_tarn_client::handlers::health_report {

// The report's lines, or nothing when the reply lacks a shape the report is built on: `range`
// an array of at least two days, both facet lists and `notes` arrays, and the backlog's
// `not_thought` and `days_with_backlog` signed 64-bit integers.
std::optional<std::vector<std::string>> render_summary(const JsonValue& reply);
std::optional<std::vector<std::string>> render_full(const JsonValue& reply);

// The elements' value texts joined with ", " (an empty array: "").
std::string list_text(const JsonValue& list);

}  // namespace tarnwick_core_tarn_client::handlers::health_report
