/*
 * Draws the text forms of the health report from the reply's JSON. Both renderers first run
 * shape_of, which checks the parts that are later used without a test and hands them on as a
 * Shape. The summary lines come next, and the full form appends the notes of silent facets to
 * them. Other missing values do not stop the report; they print as "None" or a dash.
 */
#include "tarnwick_core_tarn_client/handlers/health/health_report.h"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "tarnwick_core_tarn_client/kit/values.h"

namespace tarnwick_core_tarn_client::handlers::health_report {
namespace {

using kit::member;
using kit::value_text;

constexpr std::string_view kDash = "—";

// The members the report cannot be drawn without.
struct Shape {
  // The pointers lead into the reply, so a Shape must not outlive it. Once shape_of has returned
  // one, none of them is null.
  const JsonValue* range;
  const JsonValue* recent_facets;
  const JsonValue* silent_facets;
  const JsonValue* notes;
  std::int64_t not_thought;
  std::int64_t days_with_backlog;
};

bool is_array(const JsonValue* value) { return value != nullptr && value->is_array(); }

std::optional<Shape> shape_of(const JsonValue& reply) {
  const JsonValue* capture = member(reply, "capture_health");
  // The lookups are chained without tests, so a missing section ends as a null pointer that the
  // checks below turn into a refusal.
  const JsonValue* backlog = member(member(reply, "synthesis_health"), "segment_backlog");
  Shape shape{
      .range = member(reply, "range"),
      .recent_facets = member(capture, "facets_with_recent_capture"),
      .silent_facets = member(capture, "facets_silent_24h"),
      .notes = member(reply, "notes"),
      .not_thought = 0,
      .days_with_backlog = 0,
  };
  // The summary indexes the first and second element directly, so a shorter array must be refused
  // here. Further elements are accepted and ignored.
  if (!is_array(shape.range) || shape.range->size() < 2) return std::nullopt;
  if (!is_array(shape.recent_facets) || !is_array(shape.silent_facets) || !is_array(shape.notes)) return std::nullopt;
  const auto not_thought = kit::json_int64(member(backlog, "not_thought"));
  const auto days = kit::json_int64(member(backlog, "days_with_backlog"));
  // This tests whether the numbers could be read, not their value; a backlog of 0 passes.
  if (!not_thought || !days) return std::nullopt;
  shape.not_thought = *not_thought;
  shape.days_with_backlog = *days;
  return shape;
}

std::string value_line(std::string_view key, const std::string& text) { return fmt::format("  {}: {}", key, text); }

// A missing or null value as the dash instead of "None".
std::string dash_text(const JsonValue* value) {
  return value == nullptr || value->is_null() ? std::string(kDash) : value_text(value);
}

// At most one line on the segments still waiting for thinking.
void add_backlog_line(const JsonValue& reply, const Shape& shape, std::vector<std::string>& lines) {
  const JsonValue* errors = member(member(member(reply, "synthesis_health"), "segment_backlog"), "errors");
  const std::int64_t n = shape.not_thought;
  const std::int64_t d = shape.days_with_backlog;
  const std::string_view segments = n == 1 ? "segment" : "segments";
  const std::string_view days = d == 1 ? "day" : "days";
  // With errors the backlog count is only a lower bound, so it reads "at least", and a count of 0
  // means unknown instead of nothing waiting.
  if (kit::truthy_floats_true(errors)) {
    if (n > 0) {
      lines.push_back(fmt::format("  at least {} {} across {} {} awaiting thinking (status incomplete)", n, segments, d, days));
    } else {
      lines.emplace_back("  Segment analysis status unavailable");
    }
  } else if (n > 0) {
    // For 3 segments on 1 day this gives "  3 segments across 1 day awaiting thinking". With no
    // errors and a count of 0, no line is added.
    lines.push_back(fmt::format("  {} {} across {} {} awaiting thinking", n, segments, d, days));
  }
}

// Needs a Shape taken from this same reply, since it follows the shape's pointers without testing
// them.
std::vector<std::string> summary_lines(const JsonValue& reply, const Shape& shape) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Range: {} -> {}", value_text(&(*shape.range)[0]), value_text(&(*shape.range)[1])));

  const JsonValue* capture = member(reply, "capture_health");
  lines.emplace_back("Capture");
  lines.push_back(value_line("hours_with_capture", value_text(member(capture, "hours_with_capture"))));
  lines.push_back(value_line("hours_total", value_text(member(capture, "hours_total"))));
  lines.push_back(value_line("coverage_ratio", dash_text(member(capture, "coverage_ratio"))));
  lines.push_back(value_line("facets_with_recent_capture", list_text(*shape.recent_facets)));
  lines.push_back(value_line("facets_silent_24h", list_text(*shape.silent_facets)));
  lines.push_back(value_line("last_segment_at", dash_text(member(capture, "last_segment_at"))));

  const JsonValue* synthesis = member(reply, "synthesis_health");
  lines.emplace_back("Synthesis");
  // In this group a missing count prints "None"; the group after it uses the dash for missing or
  // null values.
  for (std::string_view key : {"activities_count", "activities_with_participation", "activities_with_story",
                               "activities_user_edited", "activities_anticipated_unfilled"}) {
    lines.push_back(value_line(key, value_text(member(synthesis, key))));
  }
  for (std::string_view key : {"talent_run_failures_24h", "talent_degraded_outputs_24h", "indexer_last_rebuild_at"}) {
    lines.push_back(value_line(key, dash_text(member(synthesis, key))));
  }
  add_backlog_line(reply, shape, lines);

  const JsonValue* consumer = member(reply, "consumer_signal");
  lines.emplace_back("Consumer Signals");
  for (std::string_view key : {"ledger_open_items_total", "ledger_stale_items_count", "profile_entities_total"}) {
    lines.push_back(value_line(key, value_text(member(consumer, key))));
  }

  const JsonValue* brain = member(reply, "brain_health");
  const JsonValue* brain_lines = member(brain, "lines");
  // Brain health is optional: without a "lines" array the part is left out, with no heading. Its
  // lines are printed as they come, with no indentation added.
  if (brain != nullptr && brain->is_object() && is_array(brain_lines)) {
    for (const JsonValue& line : *brain_lines) lines.push_back(value_text(&line));
  }

  lines.emplace_back("Notes");
  // The heading is printed either way, so an empty list needs its own "none" line.
  if (shape.notes->empty()) lines.emplace_back("  none");
  for (const JsonValue& note : *shape.notes) {
    lines.push_back(fmt::format("  [{}] {}: {}", value_text(member(note, "severity")),
                                value_text(member(note, "category")), value_text(member(note, "message"))));
  }
  return lines;
}

}  // namespace

std::string list_text(const JsonValue& list) {
  std::string out;
  // Anything but an array gives the empty text, which also keeps the indexing below valid.
  if (!list.is_array()) return out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += value_text(&list[i]);
  }
  return out;
}

std::optional<std::vector<std::string>> render_summary(const JsonValue& reply) {
  const auto shape = shape_of(reply);
  if (!shape) return std::nullopt;
  return summary_lines(reply, *shape);
}

std::optional<std::vector<std::string>> render_full(const JsonValue& reply) {
  const auto shape = shape_of(reply);
  if (!shape) return std::nullopt;
  std::vector<std::string> lines = summary_lines(reply, *shape);
  // Without silent facets the full report equals the summary and gets no detail heading.
  if (shape->silent_facets->empty()) return lines;
  lines.emplace_back("Silent Facet Detail");
  for (const JsonValue& facet : *shape->silent_facets) {
    const std::string name = value_text(&facet);
    // All notes are searched for each facet, so details follow the order of the facets, then that
    // of the notes. A facet without a matching note adds no line.
    for (const JsonValue& note : *shape->notes) {
      if (value_text(member(note, "category")) != "capture") continue;
      const std::string message = value_text(member(note, "message"));
      // A note is tied to its facet only by the start of its message. The colon keeps facet "work"
      // from matching "workshop: no capture".
      if (!message.starts_with(name + ":")) continue;
      lines.push_back(fmt::format("  {}: [{}] {}", name, value_text(member(note, "severity")), message));
    }
  }
  return lines;
}

}  // namespace tarnwick_core_tarn_client::handlers::health_report
