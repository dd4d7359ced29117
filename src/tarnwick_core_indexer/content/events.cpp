/*
 * Renders facet event records as markdown, one text per record that has a title. Each record first
 * gets classed as planned or as having happened, and that one flag then picks the heading, the
 * time label, the participants label and whether a creation date is shown. The optional parts are
 * added only when their member gives text, so a sparse event shrinks to its heading and blank
 * lines. Records do not influence each other.
 */
#include "tarnwick_core_indexer/content/events.h"

#include <fmt/core.h>

#include <optional>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_support/ascii.h"

namespace tarnwick_core_indexer::content {
namespace {

// A planned event carries "occurred" with a falsy value; a missing key means it happened.
bool is_planned(const JsonValue& record) {
  // Only a present but falsy "occurred" marks a plan, so a record that lacks the key is worded as
  // a past event.
  const JsonValue* occurred = member(record, "occurred");
  return occurred != nullptr && !is_truthy(*occurred);
}

// A non-empty JSON string member; absent otherwise.
const std::string* non_empty_string(const JsonValue& record, std::string_view key) {
  const std::string* text = string_member(record, key);
  return text != nullptr && !text->empty() ? text : nullptr;
}

// "YYYY-MM-DD" of a source path that begins with its day key and "/".
std::optional<std::string> creation_date(const JsonValue& record) {
  const std::string* source = string_member(record, "source");
  // The size test comes first so that index 8 exists: eight day digits plus the slash make nine
  // characters.
  if (source == nullptr || source->size() < 9 || (*source)[8] != '/') return std::nullopt;
  if (!tarnwick_core_support::ascii::all_digits(std::string_view(*source).substr(0, 8))) return std::nullopt;
  // A source of "20250314/090000" gives "2025-03-14". Only digits are checked, not whether the
  // month and day exist.
  return fmt::format("{}-{}-{}", source->substr(0, 4), source->substr(4, 2), source->substr(6, 2));
}

std::optional<std::string> render_event(const JsonValue& record) {
  const auto title = raw_field_text(record, "title");
  // The title is the one required member; without it the whole record is dropped.
  if (!title) return std::nullopt;
  const std::string kind = raw_field_text(record, "type").value_or("event");
  const bool planned = is_planned(record);

  std::vector<std::string> lines;
  lines.push_back(fmt::format("### {}{}: {}", planned ? "Planned " : "", capitalize_word(kind), *title));
  lines.emplace_back();
  // The end is looked at only inside this branch, so an event with an end but no start gets no
  // time line.
  if (const std::string* start = non_empty_string(record, "start")) {
    const std::string_view label = planned ? "Scheduled" : "Occurred";
    if (const std::string* end = non_empty_string(record, "end")) {
      // Five characters keep the hours and minutes of a clock time: "09:30:00" to "10:15:00"
      // becomes "09:30 - 10:15".
      lines.push_back(fmt::format("**Time {}:** {} - {}", label, leading_chars(*start, 5), leading_chars(*end, 5)));
    } else {
      lines.push_back(fmt::format("**Time {}:** {}", label, leading_chars(*start, 5)));
    }
  }
  if (const JsonValue* participants = array_member(record, "participants")) {
    // An array whose elements give no text leaves the line out, rather than a label with nothing
    // after it.
    if (const auto names = present_texts(*participants); !names.empty()) {
      lines.push_back(
          fmt::format("**{}:** {}", planned ? "Expected Participants" : "Participants", join_texts(names, ", ")));
    }
  }
  if (planned) {
    if (const auto date = creation_date(record)) lines.push_back(fmt::format("**Created on:** {}", *date));
  }
  lines.emplace_back();
  // The summary goes before the details whatever their order in the file, and each is closed by
  // its own blank line.
  for (const std::string_view key : {"summary", "details"}) {
    if (auto text = raw_field_text(record, key)) {
      lines.push_back(std::move(*text));
      lines.emplace_back();
    }
  }
  return join_lines(lines);
}

}  // namespace

std::vector<std::string> render_event_records(std::span<const JsonValue> records) {
  std::vector<std::string> texts;
  for (const JsonValue& record : records) {
    // Untitled records leave no gap, so a position in the result need not match the position in
    // `records`.
    if (auto text = render_event(record)) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace tarnwick_core_indexer::content
