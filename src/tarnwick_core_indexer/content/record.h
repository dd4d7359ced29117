// Typed access to the members of a JSON record, and the list and line helpers the renderers
// share. A member of the wrong JSON type reads as absent, so renderers never see a value they
// did not ask for.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick_core_indexer/content/json_reader.h"

namespace tarnwick_core_indexer::content {

// The member `key` when it is a JSON string; null otherwise.
const std::string* string_member(const JsonValue& record, std::string_view key);

// The member `key` when it is a JSON array; null otherwise.
const JsonValue* array_member(const JsonValue& record, std::string_view key);

// The member `key` when it is a JSON object; null otherwise.
const JsonValue* object_member(const JsonValue& record, std::string_view key);

// `clean_text` of the member `key`: its trimmed display text when present and truthy, else "".
std::string clean_member(const JsonValue& record, std::string_view key);

// `display_text` of the member `key` whatever its value (null gives ""); `fallback` when the
// record has no such member.
std::string display_member(const JsonValue& record, std::string_view key, std::string_view fallback = {});

// `display_text` of every item, untrimmed, empty texts dropped.
std::vector<std::string> present_texts(const JsonValue& array);

// `display_text` of every item, trimmed, empty texts dropped.
std::vector<std::string> non_empty_texts(const JsonValue& array);

// The texts joined with `separator` between them.
std::string join_texts(std::span<const std::string> texts, std::string_view separator);

// A renderer's lines as one text: joined with "\n", no line break after the last.
std::string join_lines(std::span<const std::string> lines);

// The first `count` characters (Unicode scalar values) of `text`, or all of it when shorter.
std::string_view leading_chars(std::string_view text, std::size_t count);

// The clock text right after the first "T" of a timestamp, exactly as written, when it reads
// as `fields` two-digit groups joined by ":" ("HH:MM" for 2, "HH:MM:SS" for 3); no range check.
std::optional<std::string_view> clock_after_t(std::string_view stamp, std::size_t fields);

// `text` without trailing Unicode white space.
std::string trimmed_end(std::string_view text);

}  // namespace tarnwick_core_indexer::content
