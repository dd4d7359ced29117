/*
 * Renders the records of an import as chunk texts and names the import's agent from its header
 * record. Each entry is sent by its "type" to one of four line builders, whose lines are then
 * joined into the text. The builders share the helpers for content, details and lists, which add
 * nothing when their member is missing or empty. The header is not recognised here: the caller
 * must pass it to the agent function and the later records to the renderer.
 */
#include "tarnwick_core_indexer/content/imported_entries.h"

#include <fmt/core.h>

#include <vector>

#include "tarnwick_core_indexer/content/record.h"
#include "tarnwick_core_indexer/content/text.h"

namespace tarnwick_core_indexer::content {
namespace {

// Falls back to "unknown" when there is no "import" object or its "source" is not a string.
std::string import_source(const JsonValue& header) {
  if (const JsonValue* import = object_member(header, "import")) {
    if (const std::string* source = string_member(*import, "source")) return *source;
  }
  return "unknown";
}

// The content after an empty line, when the entry has any.
void append_content(const JsonValue& record, std::vector<std::string>& lines, std::string_view prefix = {}) {
  if (auto content = raw_field_text(record, "content")) {
    lines.emplace_back();
    lines.push_back(fmt::format("{}{}", prefix, *content));
  }
}

// Puts the short facts of an entry on one line, such as "Page 12 | Location 340", and adds no line
// when there are none.
void append_details(std::vector<std::string> details, std::vector<std::string>& lines) {
  if (!details.empty()) lines.push_back(join_texts(details, " | "));
}

std::vector<std::string> note_lines(const JsonValue& record) {
  std::vector<std::string> lines;
  // The placeholder title means a note yields a heading even when the record has nothing else.
  lines.push_back(fmt::format("## {}", raw_field_text(record, "title").value_or("Untitled note")));
  if (auto tags = join_list_values(member(record, "tags"))) lines.push_back(fmt::format("Tags: {}", *tags));
  if (auto links = join_list_values(member(record, "wikilinks"))) lines.push_back(fmt::format("Links: {}", *links));
  append_content(record, lines);
  return lines;
}

std::vector<std::string> highlight_lines(const JsonValue& record) {
  std::vector<std::string> lines;
  std::string heading = fmt::format("## {}", raw_field_text(record, "book_title").value_or("Unknown book"));
  // The author extends the heading only when known, so no dangling "by" is left.
  if (auto author = raw_field_text(record, "author")) heading += fmt::format(" by {}", *author);
  lines.push_back(std::move(heading));
  std::vector<std::string> details;
  if (auto page = raw_field_text(record, "page")) details.push_back(fmt::format("Page {}", *page));
  if (auto location = raw_field_text(record, "location")) details.push_back(fmt::format("Location {}", *location));
  append_details(std::move(details), lines);
  const std::string* clip_type = string_member(record, "clip_type");
  // Only the exact clip type "note" marks the reader's own words; any other or missing type is
  // shown as a quotation.
  append_content(record, lines, clip_type != nullptr && *clip_type == "note" ? "Note: " : "> ");
  return lines;
}

std::vector<std::string> calendar_event_lines(const JsonValue& record) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("## {}", raw_field_text(record, "title").value_or("Untitled event")));
  std::vector<std::string> details;
  if (const std::string* ts = string_member(record, "ts")) {
    // A timestamp without a valid clock time just loses its place in the details. With
    // "2025-03-14T15:05:00" and 45 minutes the line reads "03:05 PM | 45 min".
    if (auto start = twelve_hour_start(*ts)) details.push_back(std::move(*start));
  }
  if (auto minutes = raw_field_text(record, "duration_minutes")) details.push_back(fmt::format("{} min", *minutes));
  append_details(std::move(details), lines);
  if (auto location = raw_field_text(record, "location")) lines.push_back(fmt::format("Location: {}", *location));
  if (const JsonValue* attendees = array_member(record, "attendees")) {
    std::vector<std::string> names;
    for (const JsonValue& attendee : *attendees) {
      // Attendees without usable text are passed over, and if none remain the whole line is left
      // out.
      if (auto name = attendee_text(attendee)) names.push_back(std::move(*name));
    }
    if (!names.empty()) lines.push_back(fmt::format("Attendees: {}", join_texts(names, ", ")));
  }
  append_content(record, lines);
  return lines;
}

// Unlike the typed builders this one has no placeholder title, so it can return no lines at all.
std::vector<std::string> plain_lines(const JsonValue& record) {
  std::vector<std::string> lines;
  if (auto title = raw_field_text(record, "title")) lines.push_back(fmt::format("## {}", *title));
  if (auto content = raw_field_text(record, "content")) {
    // The blank line separates content from a title, so it is skipped when the content comes
    // first.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(std::move(*content));
  }
  return lines;
}

// Anything but the three known types, including a missing or non-string type, falls through to the
// plain form.
std::vector<std::string> entry_lines(const JsonValue& record) {
  const std::string* type = string_member(record, "type");
  if (type != nullptr && *type == "note") return note_lines(record);
  if (type != nullptr && *type == "highlight") return highlight_lines(record);
  if (type != nullptr && *type == "calendar_event") return calendar_event_lines(record);
  return plain_lines(record);
}

}  // namespace

std::optional<std::string> join_list_values(const JsonValue* value) {
  // Null is accepted so that the result of a member lookup can be passed straight in.
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const JsonValue& element : *value) {
    if (is_truthy(element)) texts.push_back(display_text(element));
  }
  if (texts.empty()) return std::nullopt;
  return join_texts(texts, ", ");
}

std::optional<std::string> attendee_text(const JsonValue& attendee) {
  if (attendee.is_object()) {
    // The name wins over the e-mail; an object with neither gives nothing, and its JSON is never
    // shown instead.
    if (auto name = raw_field_text(attendee, "name")) return name;
    return raw_field_text(attendee, "email");
  }
  if (!is_truthy(attendee)) return std::nullopt;
  return display_text(attendee);
}

std::optional<std::string> twelve_hour_start(std::string_view ts) {
  const auto clock = clock_after_t(ts, 2);
  if (!clock) return std::nullopt;
  // The digits are read by position, tens and units on both sides of the separator at index 2:
  // "15:05" gives 15 and 5.
  const int hours = ((*clock)[0] - '0') * 10 + ((*clock)[1] - '0');
  const int minutes = ((*clock)[3] - '0') * 10 + ((*clock)[4] - '0');
  // The range is checked here, so a time such as "24:00" or "12:60" gives nothing.
  if (hours > 23 || minutes > 59) return std::nullopt;
  // Hours 0 and 12 both reduce to 0 and are shown as 12: "00:30" becomes "12:30 AM", "12:30"
  // becomes "12:30 PM", and "15:05" becomes "03:05 PM".
  int twelve = hours < 12 ? hours : hours - 12;
  if (twelve == 0) twelve = 12;
  return fmt::format("{:02}:{:02} {}", twelve, minutes, hours <= 11 ? "AM" : "PM");
}

std::string imported_entries_agent(const JsonValue& header) { return fmt::format("import.{}", import_source(header)); }

std::optional<std::string> render_imported_entry(const JsonValue& record) {
  std::string text = join_lines(entry_lines(record));
  // Only a plain entry can get here empty, since the other builders start with a heading.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace tarnwick_core_indexer::content
