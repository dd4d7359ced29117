/*
 * Pulls typed members and display texts out of JSON records and cuts timestamps and long texts
 * down to the part wanted. The typed accessors go through `member` and check the JSON type before
 * handing out a pointer, so one null answer covers a record that is no object, a missing key and a
 * value of another type. Pointers and views returned here point into the argument they were taken
 * from, so they last no longer than it does.
 */
#include "tarnwick_core_indexer/content/record.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {

const std::string* string_member(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const JsonValue* array_member(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

const JsonValue* object_member(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::string clean_member(const JsonValue& record, std::string_view key) { return clean_text(member(record, key)); }

std::string display_member(const JsonValue& record, std::string_view key, std::string_view fallback) {
  const JsonValue* value = member(record, key);
  // The fallback stands in only for a missing key: a member that is null gives "", and 0 or false
  // keep their text, unlike in `clean_member`.
  return value == nullptr ? std::string(fallback) : display_text(*value);
}

std::vector<std::string> present_texts(const JsonValue& array) {
  std::vector<std::string> out;
  for (const JsonValue& item : array) {
    std::string text = display_text(item);
    // The test runs on the untrimmed text, so an item of two blanks is kept here while
    // `non_empty_texts` drops it.
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> non_empty_texts(const JsonValue& array) {
  std::vector<std::string> out;
  for (const JsonValue& item : array) {
    std::string text = trimmed(display_text(item));
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::string join_texts(std::span<const std::string> texts, std::string_view separator) {
  return fmt::format("{}", fmt::join(texts, separator));
}

std::string join_lines(std::span<const std::string> lines) { return join_texts(lines, "\n"); }

std::string_view leading_chars(std::string_view text, std::size_t count) {
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(text.size());
  // Counts code points, not bytes, so a character is never cut in half: for "éa" and a count of 1
  // the offset ends at 2.
  for (std::size_t n = 0; n < count && offset < length; ++n) {
    U8_FWD_1(reinterpret_cast<const uint8_t*>(text.data()), offset, length);
  }
  return text.substr(0, static_cast<std::size_t>(offset));
}

std::optional<std::string_view> clock_after_t(std::string_view stamp, std::size_t fields) {
  const std::size_t t = stamp.find('T');
  // Two digits and a colon per field, less the last colon: 2 fields need 5 bytes, 3 need 8.
  const std::size_t length = fields * 3 - 1;
  if (t == std::string_view::npos || stamp.size() - (t + 1) < length) return std::nullopt;
  const std::string_view clock = stamp.substr(t + 1, length);
  for (std::size_t i = 0; i < length; ++i) {
    // Positions 2 and 5 must be colons, the rest digits. "2024-01-02T09:30:15Z" with 2 fields
    // gives "09:30"; what follows is not looked at.
    const bool ok = i % 3 == 2 ? clock[i] == ':' : tarnwick_core_support::ascii::is_digit(clock[i]);
    if (!ok) return std::nullopt;
  }
  return clock;
}

std::string trimmed_end(std::string_view text) {
  return std::string(tarnwick_core_support::trim_unicode_white_space_end(text));
}

}  // namespace tarnwick_core_indexer::content
