/*
 * Converts JSON values by testing their type in a fixed order and returning a value, a neutral
 * fallback such as 0 or empty text, or an EdgeError that carries the field name. The functions
 * share no state and build on one another: python_text_or_empty runs is_truthy, then python_str,
 * then python_strip, while python_int_or_zero sends numbers to json_number_to_int64 and strings to
 * parse_int_text. The conversions that must keep an integer's exact value test for unsigned before
 * signed, because nlohmann's is_number_integer is true for both. humanize_label stands apart and
 * works on plain text.
 */
#include "tarnwick_core_indexer/edges/python_values.h"

#include <cmath>
#include <limits>

#include "tarnwick_core_indexer/unicode_text.h"
#include "tarnwick_core_support/ascii.h"
#include "tarnwick_core_support/white_space.h"

namespace tarnwick_core_indexer::edges {
namespace {

using K = EdgeError::Kind;

// Compared with unsigned values after a cast to uint64_t, so that the comparison itself cannot
// turn a large value negative.
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();

// Start of the code point that ends just before `end` (valid UTF-8).
std::size_t previous_start(std::string_view s, std::size_t end) {
  // `end` must be greater than 0, or the subtraction wraps. Bytes of the form 10xxxxxx continue a
  // code point, so the walk back stops at its first byte: for the two bytes C3 A9 and end 2, it
  // steps from 1 to 0.
  std::size_t pos = end - 1;
  while (pos > 0 && (static_cast<std::uint8_t>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

const char* json_type_name(const Json& value, TypeNames names) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return names == TypeNames::Json ? "string" : "str";
    case Json::value_t::array: return "array";
    // Besides objects, this takes nlohmann's binary and discarded kinds.
    default: return "object";
  }
}

bool is_python_white_space(char32_t c) {
  return (c >= 0x1C && c <= 0x1F) || tarnwick_core_support::is_unicode_white_space(c);
}

// The result is a view into `text`, so it must not outlive the text's storage. Text that is all
// white space moves `begin` to the end, the second loop does not run, and the result is empty.
std::string_view python_strip(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // next_code_point advances the position it is given, so a copy is passed and `begin` moves on
    // only once the code point is known to be white space.
    std::size_t next = begin;
    if (!is_python_white_space(unicode_text::next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t probe = start;
    if (!is_python_white_space(unicode_text::next_code_point(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_truthy(const Json* value) {
  if (value == nullptr || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  // This also accepts unsigned values; one above the int64 maximum wraps to a negative number but
  // can never become 0, so the answer holds.
  if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
  if (value->is_number_float()) return value->get<double>() != 0.0;  // NaN is true
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  return !value->empty();
}

std::expected<std::string, EdgeError> python_str(const Json& value, std::string_view field) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "True" : "False");
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  // Null, floats, arrays and objects end here; the error names the field and the type found.
  return std::unexpected(EdgeError::of(K::PythonStrUnsupported, std::string(field), json_type_name(value)));
}

// The truthiness test comes first and also covers nullptr, so the dereference below is valid. It
// makes false, 0 and 0.0 empty text rather than "False" or "0", while true gives "True" and 1.5 or
// a non-empty array gives python_str's error.
std::expected<std::string, EdgeError> python_text_or_empty(const Json* value, std::string_view field) {
  if (!is_truthy(value)) return std::string();
  auto text = python_str(*value, field);
  if (!text) return std::unexpected(text.error());
  return std::string(python_strip(*text));
}

std::variant<std::int64_t, NotAnInteger, IntegerOutOfRange> parse_int_text(std::string_view text) {
  std::string_view s = python_strip(text);
  bool negative = false;
  // One sign is taken at most: in "+-5" the second sign fails the digit test below, and a lone "-"
  // leaves nothing and is no integer.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return NotAnInteger{};
  // All characters are checked before any arithmetic, so a long run of digits ending in a letter
  // is NotAnInteger and not IntegerOutOfRange. python_int_or_zero treats the two differently.
  for (char c : s) {
    if (!tarnwick_core_support::ascii::is_digit(c)) return NotAnInteger{};
  }
  // Accumulate the magnitude; it may reach 2^63 for the most negative value.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the product cannot wrap. With magnitude 922337203685477580, a
    // next digit of 8 passes and gives exactly 2^63, while 9 lowers the quotient to
    // 922337203685477579 and is caught.
    if (magnitude > (kLimit - digit) / 10) {
      overflow = true;  // above 2^63: out of range whatever the sign
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of exactly 2^63 is accepted with a minus sign and refused without one.
  if (overflow || magnitude > (negative ? kLimit : kLimit - 1)) return IntegerOutOfRange{};
  // 2^63 has no positive int64 counterpart to negate, so the minimum is returned directly.
  if (negative) return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> json_number_to_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kInt64Max)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // 3.9 becomes 3 and -3.9 becomes -3. The range test below is written as a negation so that
    // NaN, which fails both comparisons, is refused too; casting such a value to an integer would
    // be undefined.
    const double truncated = std::trunc(value.get<double>());
    // −2^63 ≤ t < 2^63, both bounds exact in a double.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
  }
  return std::nullopt;
}

std::expected<std::int64_t, EdgeError> python_int_or_zero(const Json* value, std::string_view field) {
  const auto out_of_range = [&] { return std::unexpected(EdgeError::of(K::IntegerOutOfRange, std::string(field))); };
  // This covers absent values and containers, even non-empty ones, which python_text_or_empty
  // reports as errors.
  if (value == nullptr || value->is_null() || value->is_array() || value->is_object()) return 0;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number()) {
    const auto number = json_number_to_int64(*value);
    if (!number) return out_of_range();
    return *number;
  }
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return 0;
  // Text that is not an integer, such as "12abc" or blanks alone, counts as 0, but digits too
  // large for int64 are an error, so a real number is not silently lost.
  const auto parsed = parse_int_text(text);
  if (const auto* i = std::get_if<std::int64_t>(&parsed)) return *i;
  if (std::holds_alternative<IntegerOutOfRange>(parsed)) return out_of_range();
  return 0;
}

std::expected<EdgeValue, EdgeError> edge_value_from_json(const Json* value, std::string_view field) {
  if (value == nullptr || value->is_null()) return EdgeValue::null();
  // Booleans are stored as the texts "1" and "0", not as integers.
  if (value->is_boolean()) return EdgeValue::text(value->get<bool>() ? "1" : "0");
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kInt64Max)) {
      return std::unexpected(EdgeError::of(K::IntegerOutOfRange, std::string(field)));
    }
    return EdgeValue::integer(static_cast<std::int64_t>(u));
  }
  if (value->is_number_integer()) return EdgeValue::integer(value->get<std::int64_t>());
  if (value->is_number_float()) return EdgeValue::real(value->get<double>());
  if (value->is_string()) return EdgeValue::text(value->get<std::string>());
  // Containers remain here; nothing is flattened into text.
  return std::unexpected(
      EdgeError::of(K::UnsupportedFieldType, std::string(field), value->is_array() ? "array" : "object"));
}

std::string humanize_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool previous_cased = false;
  // The loop header has no increment because next_code_point moves `i` past the code point it
  // reads.
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = unicode_text::next_code_point(text, i);
    if (c == '_') c = ' ';
    const std::u32string lower = unicode_text::lower_case_char(c);
    const std::u32string upper = unicode_text::upper_case_char(c);
    // A character counts as cased when its two mappings differ. Anything else, such as a digit,
    // space or apostrophe, is copied as is and starts a new word, so "3rd_floor" becomes "3Rd
    // Floor".
    const bool cased = lower != upper;
    if (!cased) {
      unicode_text::append_utf8(out, c);
    } else {
      // A mapping is a string because one character can map to several code points.
      for (char32_t m : previous_cased ? lower : upper) unicode_text::append_utf8(out, m);
    }
    previous_cased = cased;
  }
  return out;
}

}  // namespace tarnwick_core_indexer::edges
