// Imported entries (`<day>/import.<source>/imported.jsonl`): a header record naming the
// import, then notes, book highlights, calendar events or plain entries, one chunk each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// The truthy elements of an array, each as its display text, joined with ", "; nothing when
// the value is missing, not an array, or has no truthy element.
std::optional<std::string> join_list_values(const JsonValue* value);

// An attendee object's name, else its e-mail; a plain value's text when it is truthy.
std::optional<std::string> attendee_text(const JsonValue& attendee);

// "HH:MM AM" / "HH:MM PM" from the clock time after the first "T" of `ts`, when it is valid.
std::optional<std::string> twelve_hour_start(std::string_view ts);

// The agent of an import: "import.<source>" from its header record ("import.unknown" when
// it names none).
std::string imported_entries_agent(const JsonValue& header);

// The chunk text of one entry after the header record; nothing when it renders empty.
std::optional<std::string> render_imported_entry(const JsonValue& record);

}  // namespace tarnwick_core_indexer::content
