/*
 * Writes JSON values as text in two layouts: indented by the JSON library, or on one line with a
 * space after each comma and colon. Sorting and ASCII output are separate passes around the
 * writing: sort_keys_deep rebuilds the value before it, and escape_non_ascii rewrites the finished
 * text after it. That last pass expects valid UTF-8, which both writers ensure by replacing
 * invalid bytes.
 */
#include "tarnwick_core_tarn_client/json_format.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_tarn_client {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
  out.append("\\u");
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// Strings in our values may come from anywhere (argv, files); invalid bytes become U+FFFD so
// that every output is well-formed UTF-8.
void append_string_literal(std::string& out, std::string_view raw) {
  // Declared out here because `text` may view it until the end of the function.
  std::string repaired;
  std::string_view text = raw;
  if (!tarnwick_core_support::utf8::is_valid(raw)) {
    repaired = tarnwick_core_support::utf8::to_lossy(raw);
    text = repaired;
  }
  out.push_back('"');
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall below 0x20; they
    // pass through and UTF-8 characters stay whole.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain_start, i - plain_start));  // copy unescaped runs whole
    // The next run begins after the escaped byte. For a"b the loop copies a, writes \" and leaves
    // b to the append after the loop.
    plain_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: append_u_escape(out, c);
    }
  }
  out.append(text.substr(plain_start));
  out.push_back('"');
}

// Calls itself for nested values and keeps members in their stored order. Keys and string values
// go through the same escaping.
void append_spaced(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.append(", ");
        first = false;
        append_string_literal(out, key);
        out.append(": ");
        append_spaced(out, member);
      }
      out.push_back('}');
      return;
    }
    case JsonValue::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : value) {
        if (!first) out.append(", ");
        first = false;
        append_spaced(out, element);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::value_t::string:
      append_string_literal(out, value.get_ref<const std::string&>());
      return;
    case JsonValue::value_t::binary:
    case JsonValue::value_t::discarded:
      tarnwick_core_support::fatal("JSON to write never holds binary or discarded values");
    default:
      // null, booleans and numbers exactly as the JSON library writes them.
      out.append(value.dump());
      return;
  }
}

std::string pretty(const JsonValue& value) {
  try {
    // With `replace`, invalid UTF-8 becomes U+FFFD, where the library's default would throw. ASCII
    // escaping stays off here because it is a later pass.
    return value.dump(2, ' ', false, JsonValue::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    tarnwick_core_support::fatal("JSON output should serialize");
  }
}

}  // namespace

// Sorts the members of each object at every depth. Arrays keep their order, but objects inside
// them are sorted too.
JsonValue sort_keys_deep(const JsonValue& value) {
  if (value.is_object()) {
    // Pointers are sorted, so no member is copied before its place is known. They point into
    // `value`, which must not change meanwhile.
    std::vector<std::pair<const std::string*, const JsonValue*>> members;
    members.reserve(value.size());
    for (const auto& [key, member] : value.items()) members.emplace_back(&key, &member);
    // std::string compares as unsigned bytes, which is UTF-8 byte order.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
    JsonValue sorted = JsonValue::object();
    // Keys are already unique: append directly instead of the map's searching insert.
    auto& object = sorted.get_ref<JsonValue::object_t&>();
    object.reserve(members.size());
    for (const auto& [key, member] : members) object.emplace_back(*key, sort_keys_deep(*member));
    return sorted;
  }
  if (value.is_array()) {
    JsonValue sorted = JsonValue::array();
    for (const JsonValue& element : value) sorted.push_back(sort_keys_deep(element));
    return sorted;
  }
  return value;
}

std::string escape_non_ascii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t ascii_end = i;
    while (ascii_end < text.size() && static_cast<unsigned char>(text[ascii_end]) < 0x80) ++ascii_end;
    out.append(text.substr(i, ascii_end - i));  // copy ASCII runs whole
    i = ascii_end;
    if (i == text.size()) break;
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code = lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    // The bound on i + k keeps a character cut off at the end from being read past the text.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (code >= 0x10000) {
      const std::uint32_t v = code - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u_escape(out, code);
    }
    i += length;
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  append_string_literal(out, text);
  return out;
}

std::string ascii_json_string(std::string_view text) { return escape_non_ascii(json_string(text)); }

std::string json_pretty(const JsonValue& value, bool sort_keys, bool ascii) {
  std::string text = sort_keys ? pretty(sort_keys_deep(value)) : pretty(value);
  return ascii ? escape_non_ascii(text) : text;
}

std::string json_pretty_utf8(const JsonValue& value) { return json_pretty(value, false, false); }

std::string write_spaced_json(const JsonValue& value) {
  std::string out;
  append_spaced(out, value);
  return out;
}

std::string json_compact_ascii(const JsonValue& value) { return escape_non_ascii(write_spaced_json(value)); }

// Objects that differ only in member order give the same text.
std::string sorted_json_compact_ascii(const JsonValue& value) {
  return escape_non_ascii(write_spaced_json(sort_keys_deep(value)));
}

}  // namespace tarnwick_core_tarn_client
