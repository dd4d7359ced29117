/*
 * Reads reply JSON and turns it into text, integers, truth values and table lines, keeping no
 * state between calls. A pointer from member can go straight into the text, integer and truthiness
 * helpers, which accept nullptr, so callers need no check for a missing member. truthy_text chains
 * lookup, test and text in that way. text_table works on finished strings and measures them with
 * char_count, so its columns line up by characters and not by bytes.
 */
#include "tarnwick_core_tarn_client/kit/values.h"

#include <algorithm>
#include <limits>

#include "tarnwick_core_tarn_client/kit/numbers.h"

namespace tarnwick_core_tarn_client::kit {
namespace {

// Strings are taken out before compact_json, which would put quotes around them and escape their
// content.
std::string value_text_with(const JsonValue* value, std::string_view true_text, std::string_view false_text) {
  if (value == nullptr || value->is_null()) return "None";
  if (value->is_boolean()) return std::string(value->get<bool>() ? true_text : false_text);
  if (value->is_string()) return value->get<std::string>();
  return compact_json(*value);
}

// Numbers fall through to false, even 0, so a caller that cares about zero must test numbers
// first, as truthy does.
bool empty_or_false(const JsonValue& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

}  // namespace

const JsonValue* member(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer refers into the object itself, so it is good only while that object lives and the
  // member stays in place.
  return it == object.end() ? nullptr : &*it;
}

const JsonValue* member(const JsonValue* object, std::string_view key) {
  return object == nullptr ? nullptr : member(*object, key);
}

std::string compact_json(const JsonValue& value) {
  // Indent -1 selects the one-line form and false leaves non-ASCII characters unescaped; the
  // library's default error handler would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string value_text(const JsonValue* value) { return value_text_with(value, "True", "False"); }

std::string value_text_json_bools(const JsonValue* value) { return value_text_with(value, "true", "false"); }

std::string labelled_id(const JsonValue* id, const JsonValue* name) {
  // An absent id gives empty text, but a null one gives "None". With id 7 and name "Desk" the
  // result is "Desk (7)"; a null name gives "None (7)".
  const std::string id_text = id == nullptr ? "" : value_text(id);
  if (name == nullptr) return id_text;
  const std::string name_text = value_text(name);
  if (name_text.empty() || name_text == id_text) return id_text;
  return name_text + " (" + id_text + ")";
}

std::optional<std::int64_t> json_int64(const JsonValue* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // Unsigned values need their own range check, because the cast would turn 9223372036854775808
  // into a negative number.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return value->get<std::int64_t>();
}

std::optional<std::int64_t> integer_value(const JsonValue* value) {
  if (value != nullptr && value->is_string()) return parse_i64(value->get_ref<const std::string&>());
  return json_int64(value);
}

bool truthy(const JsonValue* value) {
  if (value == nullptr) return false;
  if (value->is_number_float()) return value->get<double>() != 0.0;
  if (value->is_number_integer()) return value->is_number_unsigned() ? value->get<std::uint64_t>() != 0 : value->get<std::int64_t>() != 0;
  return !empty_or_false(*value);
}

bool truthy_floats_true(const JsonValue* value) {
  if (value != nullptr && value->is_number_float()) return true;
  return truthy(value);
}

std::string truthy_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = member(object, key);
  // A float 0.0 therefore prints as "0.0", while an integer 0 gives empty text.
  return truthy_floats_true(value) ? value_text(value) : "";
}

std::vector<std::string> string_values(const JsonValue& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const JsonValue& element : array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::vector<std::string> object_keys(const JsonValue& object) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::string_view> object_key_refs(const JsonValue& object) {
  std::vector<std::string_view> out;
  if (!object.is_object()) return out;
  // These views point at the object's own keys, so the object must outlive the result and keep its
  // members.
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

std::size_t char_count(std::string_view text) {
  // Every byte that is not a continuation byte starts one character.
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> rule_strings(std::span<const std::size_t> widths) {
  std::vector<std::string> out;
  for (std::size_t width : widths) out.emplace_back(width, '-');
  return out;
}

// Headers "ID" and "Name" with the row "7", "Desk lamp" give widths 2 and 9, so "7" gets one space
// of padding before the two-space gap.
std::vector<std::string> text_table(std::span<const std::string> headers,
                                    std::span<const std::vector<std::string>> rows) {
  std::vector<std::size_t> widths;
  for (const std::string& header : headers) widths.push_back(char_count(header));
  for (const auto& row : rows) {
    // The header count fixes the number of columns: cells beyond it are neither measured nor
    // printed.
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], char_count(row[i]));
  }
  auto line_of = [&](std::span<const std::string> cells) {
    std::string line;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // A row shorter than the headers is filled up with blank cells.
      const std::string cell = i < cells.size() ? cells[i] : "";
      if (i > 0) line += "  ";
      line += cell;
      // The min keeps this unsigned subtraction from wrapping around if a cell were wider than its
      // column.
      line.append(widths[i] - std::min(widths[i], char_count(cell)), ' ');
    }
    return line;
  };
  std::vector<std::string> lines{line_of(headers), line_of(rule_strings(widths))};
  for (const auto& row : rows) lines.push_back(line_of(row));
  return lines;
}

}  // namespace tarnwick_core_tarn_client::kit
