/*
 * Turns logged action records into Markdown texts, each with a heading, a line of source and time,
 * and, where present, a talent link and a parameter list. render_action_log_records passes the
 * records one at a time to render_action, which returns nothing when no action can be read. The
 * result can thus be shorter than the input, and a text's position need not match its record's.
 */
#include "tarnwick_core_indexer/content/action_logs.h"

#include <fmt/core.h>

#include <optional>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// Parameter values are shown up to this many characters.
constexpr std::size_t kParamChars = 100;

// The "HH:MM:SS" right after the first "T" of a timestamp, exactly as written.
std::optional<std::string_view> clock_time(const JsonValue& record) {
  const std::string* stamp = string_member(record, "timestamp");
  if (stamp == nullptr) return std::nullopt;
  return clock_after_t(*stamp, 3);
}

// Only strings are cut at kParamChars; a number, array or object goes through display_text with no
// limit applied here.
std::string param_value(const JsonValue& value) {
  if (value.is_string()) return truncate_with_ellipsis(value.get_ref<const std::string&>(), kParamChars);
  return display_text(value);
}

std::optional<std::string> render_action(const JsonValue& record) {
  const auto action = raw_field_text(record, "action");
  if (!action) return std::nullopt;
  const std::string actor = raw_field_text(record, "actor").value_or("unknown");

  std::vector<std::string> lines;
  lines.push_back(fmt::format("### {} by {}", humanize_key(*action), actor));
  lines.emplace_back();
  // Collected apart from the other lines so that the separator stands only between parts that
  // exist; without a time, the source has no bar after it.
  std::vector<std::string> meta;
  meta.push_back(fmt::format("**Source:** {}", raw_field_text(record, "source").value_or("unknown")));
  if (const auto time = clock_time(record)) meta.push_back(fmt::format("**Time:** {}", *time));
  lines.push_back(join_texts(meta, " | "));
  if (const auto use_id = raw_field_text(record, "use_id")) {
    // The id serves as both link text and last path part: 42 gives "[42](/app/tarn/42)".
    lines.push_back(fmt::format("**Talent:** [{0}](/app/tarn/{0})", *use_id));
  }
  lines.emplace_back();
  // An empty object is skipped like a missing one, so the label never stands above an empty list.
  if (const JsonValue* params = object_member(record, "params"); params != nullptr && !params->empty()) {
    lines.emplace_back("**Parameters:**");
    for (const auto& [key, value] : params->items()) {
      lines.push_back(fmt::format("- {}: {}", key, param_value(value)));
    }
    lines.emplace_back();
  }
  return join_lines(lines);
}

}  // namespace

std::vector<std::string> render_action_log_records(std::span<const JsonValue> records) {
  std::vector<std::string> texts;
  for (const JsonValue& record : records) {
    if (auto text = render_action(record)) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace tarnwick_core_indexer::content
