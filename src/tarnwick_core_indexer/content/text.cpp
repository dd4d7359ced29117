/*
 * Turns JSON values into display text and shapes that text for the renderers. The record helpers
 * share one path: `member` finds the value, `is_truthy` decides whether it counts, `display_text`
 * writes it and `trimmed` cuts the white space, with each helper stopping where its contract says.
 * The word and length helpers walk UTF-8 by code point through `next_code_point`, so they do not
 * split a character.
 */
#include "tarnwick_core_indexer/content/text.h"

#include <unicode/utf8.h>

#include <vector>

#include "tarnwick_core_indexer/content/json_writer.h"
#include "tarnwick_core_text/case_mapping.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::content {
namespace {

// Decodes one code point at `offset` and advances it; invalid bytes come back as -1.
UChar32 next_code_point(std::string_view text, std::size_t& offset) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(offset);
  // Offsets are 32-bit in this macro, hence the casts. It moves on by at least one byte even on
  // invalid input, which is what lets the callers' loops end.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  offset = static_cast<std::size_t>(i);
  return c;
}

}  // namespace

bool is_truthy(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
      return false;
    case JsonValue::value_t::boolean:
      return value.get<bool>();
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float:
      // One comparison serves all three number kinds: a non-zero integer may lose digits as a
      // double but does not become zero.
      return value.get<double>() != 0.0;
    case JsonValue::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case JsonValue::value_t::array:
    case JsonValue::value_t::object:
    case JsonValue::value_t::binary:
      return !value.empty();
  }
  return false;
}

std::string display_text(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
      return "";
    case JsonValue::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case JsonValue::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case JsonValue::value_t::number_unsigned:
      // Kept apart from the signed case so that values above the signed range, such as
      // 18446744073709551615, keep their digits.
      return std::to_string(value.get<std::uint64_t>());
    case JsonValue::value_t::number_float:
      return format_json_double(value.get<double>());
    case JsonValue::value_t::string:
      return value.get<std::string>();
    case JsonValue::value_t::array:
    case JsonValue::value_t::object:
    case JsonValue::value_t::binary:
      // Containers are written whole, so an empty array gives "[]" here although `clean_text`
      // turns it into "".
      return write_compact_json(value).value_or("");
  }
  return "";
}

std::string trimmed(std::string_view text) { return std::string(tarnwick_core_support::trim_unicode_white_space(text)); }

std::string clean_text(const JsonValue* value) {
  // The truthiness test comes before the text is made, so 0, false and [] give "" and not "0",
  // "false" or "[]".
  if (value == nullptr || !is_truthy(*value)) return "";
  return trimmed(display_text(*value));
}

const JsonValue* member(const JsonValue& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  // The pointer refers to the value inside `record`, so it must not be used after the record is
  // changed or destroyed.
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

std::optional<std::string> field_text(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  if (value == nullptr || !is_truthy(*value)) return std::nullopt;
  std::string text = trimmed(display_text(*value));
  // A string of blanks is truthy, so the trimmed text needs its own test.
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> raw_field_text(const JsonValue& record, std::string_view key) {
  const JsonValue* value = member(record, key);
  if (value == nullptr || !is_truthy(*value)) return std::nullopt;
  return display_text(*value);
}

std::string capitalize_word(std::string_view word) { return tarnwick_core_text::capitalize_word(word); }

std::string humanize_key(std::string_view key) {
  std::string spaced(key);
  for (char& c : spaced) {
    // Replacing single bytes is sound in UTF-8, where the byte of "_" does not occur inside a
    // longer character.
    if (c == '_') c = ' ';
  }
  // Split on runs of Unicode white space, dropping empty pieces.
  std::vector<std::string_view> words;
  std::size_t offset = 0;
  // `npos` means that no word is open. For "deep__work" the first space at 4 closes "deep", the
  // one at 5 finds no open word, and "work" opens at 6.
  std::size_t word_start = std::string::npos;
  // The pieces in `words` are views into `spaced`, which must stay unchanged until they are
  // joined.
  const std::string_view view(spaced);
  while (offset < view.size()) {
    const std::size_t at = offset;
    const UChar32 c = next_code_point(view, offset);
    // Invalid bytes come back negative and count as part of a word; the sign is tested before the
    // cast to an unsigned type.
    const bool space = c >= 0 && tarnwick_core_support::is_unicode_white_space(static_cast<char32_t>(c));
    if (space) {
      if (word_start != std::string::npos) words.push_back(view.substr(word_start, at - word_start));
      word_start = std::string::npos;
    } else if (word_start == std::string::npos) {
      word_start = at;
    }
  }
  // The last word has no space after it to close it, so it is added here.
  if (word_start != std::string::npos) words.push_back(view.substr(word_start));
  std::string out;
  for (const std::string_view word : words) {
    if (!out.empty()) out.push_back(' ');
    out += capitalize_word(word);
  }
  return out;
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t limit) {
  std::size_t offset = 0;
  std::size_t count = 0;
  while (offset < text.size() && count < limit) {
    next_code_point(text, offset);
    ++count;
  }
  // The text fits when the walk reached its end: "abcdef" comes back whole for a limit of 6 and as
  // "abc..." for 3. The dots come on top of the limit.
  if (offset >= text.size()) return std::string(text);
  std::string out(text.substr(0, offset));
  out += "...";
  return out;
}

}  // namespace tarnwick_core_indexer::content
