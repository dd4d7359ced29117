// Small helpers every renderer uses to turn JSON values of a record into text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// null false; booleans as they are; numbers unless zero (compared as doubles); strings,
// arrays and objects unless empty.
bool is_truthy(const JsonValue& value);

// null → ""; booleans → "true"/"false"; numbers as JSON writes them; strings unquoted;
// arrays and objects as compact JSON ("" when they cannot be written).
std::string display_text(const JsonValue& value);

// "" unless the value is present and truthy; then its display text, trimmed.
std::string clean_text(const JsonValue* value);

// The record's member `key`, looked up exactly; null when the record has none (or is not an object).
const JsonValue* member(const JsonValue& record, std::string_view key);

// Trimmed display text of a truthy member; nothing when missing, falsy or blank.
std::optional<std::string> field_text(const JsonValue& record, std::string_view key);

// Display text of a truthy member, untrimmed; nothing when missing or falsy.
std::optional<std::string> raw_field_text(const JsonValue& record, std::string_view key);

std::string capitalize_word(std::string_view word);

// "deep_work" → "Deep Work": underscores become spaces, words capitalised, joined by one space.
std::string humanize_key(std::string_view key);

// The first `limit` characters and "..." when the text is longer; the text otherwise.
std::string truncate_with_ellipsis(std::string_view text, std::size_t limit);

// The text without leading and trailing Unicode white space, as an owned string.
std::string trimmed(std::string_view text);

}  // namespace tarnwick_core_indexer::content
