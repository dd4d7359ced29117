/*
 * Checks the JSON writers against expected text, byte for byte. Each table row is parsed once and
 * the same value goes through the indented, spaced and ASCII-only forms, so a difference points to
 * one writer and not to the input. Further tests cover key sorting, bytes that are not UTF-8,
 * single string literals and the escaping of text that is already JSON.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_tarn_client/json_format.h"

namespace tarnwick_core_tarn_client {
namespace {

JsonValue parse(std::string_view text) { return JsonValue::parse(text); }

// One input with the text expected from each form. Rows fill the fields by position, so a new
// field has to go at the end or every row must change with it.
struct FormCase {
  std::string input;  // JSON text
  std::string pretty_ascii;
  std::string pretty_utf8;
  std::string spaced;        // write_spaced_json
  std::string compact_ascii;
};

const FormCase kForms[] = {
    {"null", "null", "null", "null", "null"},
    {"[]", "[]", "[]", "[]", "[]"},
    {"{}", "{}", "{}", "{}", "{}"},
    {R"({"a": 1, "b": [true, null]})", "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}",
     "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}", R"({"a": 1, "b": [true, null]})",
     R"({"a": 1, "b": [true, null]})"},
    {R"({"n": "é"})", "{\n  \"n\": \"\\u00e9\"\n}", "{\n  \"n\": \"é\"\n}", R"({"n": "é"})", R"({"n": "\u00e9"})"},
    {"[\"\xF0\x9F\x98\x80\"]", "[\n  \"\\ud83d\\ude00\"\n]", "[\n  \"\xF0\x9F\x98\x80\"\n]", "[\"\xF0\x9F\x98\x80\"]",
     R"(["\ud83d\ude00"])"},
    {R"({"é": "\u20ac\uffff"})", "{\n  \"\\u00e9\": \"\\u20ac\\uffff\"\n}", "{\n  \"é\": \"€\xEF\xBF\xBF\"\n}",
     "{\"é\": \"€\xEF\xBF\xBF\"}", R"({"\u00e9": "\u20ac\uffff"})"},
    {R"("line\nbreak\ttab\r\b\f\u0001\u001f\u007f/\"\\")",
     R"("line\nbreak\ttab\r\b\f\u0001\u001f)" "\x7f" R"(/\"\\")",
     R"("line\nbreak\ttab\r\b\f\u0001\u001f)" "\x7f" R"(/\"\\")",
     R"("line\nbreak\ttab\r\b\f\u0001\u001f)" "\x7f" R"(/\"\\")",
     R"("line\nbreak\ttab\r\b\f\u0001\u001f)" "\x7f" R"(/\"\\")"},
    {R"({"e": {}, "l": [], "x": {"y": [1, {"z": 2.5}]}})",
     "{\n  \"e\": {},\n  \"l\": [],\n  \"x\": {\n    \"y\": [\n      1,\n      {\n        \"z\": 2.5\n      }\n    ]\n  }\n}",
     "{\n  \"e\": {},\n  \"l\": [],\n  \"x\": {\n    \"y\": [\n      1,\n      {\n        \"z\": 2.5\n      }\n    ]\n  }\n}",
     R"({"e": {}, "l": [], "x": {"y": [1, {"z": 2.5}]}})", R"({"e": {}, "l": [], "x": {"y": [1, {"z": 2.5}]}})"},
    {"[1.0, -0.5, 1e300, 18446744073709551615, -9223372036854775808]",
     "[\n  1.0,\n  -0.5,\n  1e+300,\n  18446744073709551615,\n  -9223372036854775808\n]",
     "[\n  1.0,\n  -0.5,\n  1e+300,\n  18446744073709551615,\n  -9223372036854775808\n]",
     "[1.0, -0.5, 1e+300, 18446744073709551615, -9223372036854775808]",
     "[1.0, -0.5, 1e+300, 18446744073709551615, -9223372036854775808]"},
};

TEST(JsonFormat, EveryFormOfEveryCase) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.input);
    const JsonValue value = parse(c.input);
    EXPECT_EQ(json_pretty(value, false, true), c.pretty_ascii);
    EXPECT_EQ(json_pretty_utf8(value), c.pretty_utf8);
    // The second argument sorts keys and the third escapes non-ASCII, so with both off the result
    // has to match json_pretty_utf8.
    EXPECT_EQ(json_pretty(value, false, false), c.pretty_utf8);
    EXPECT_EQ(write_spaced_json(value), c.spaced);
    EXPECT_EQ(json_compact_ascii(value), c.compact_ascii);
  }
}

// Byte order puts A (41) and B (42) before a (61), and z (7A) before é (C3 A9). The inner object
// sits inside an array, which shows that sorting passes through arrays as well as objects.
TEST(JsonFormat, SortingIsByBytesAtEveryDepth) {
  const JsonValue value = parse(R"({"b": 1, "B": 2, "a": [{"y": 1, "x": {"é": 1, "z": 2}}], "A": {}})");
  EXPECT_EQ(sorted_json_compact_ascii(value),
            R"({"A": {}, "B": 2, "a": [{"x": {"z": 2, "\u00e9": 1}, "y": 1}], "b": 1})");
  EXPECT_EQ(json_pretty(value, true, false),
            "{\n  \"A\": {},\n  \"B\": 2,\n  \"a\": [\n    {\n      \"x\": {\n        \"z\": 2,\n        \"é\": 1\n"
            "      },\n      \"y\": 1\n    }\n  ],\n  \"b\": 1\n}");
  // Without sorting, members keep their order.
  EXPECT_EQ(json_compact_ascii(value), R"({"b": 1, "B": 2, "a": [{"y": 1, "x": {"\u00e9": 1, "z": 2}}], "A": {}})");
  // The value itself is not changed.
  EXPECT_EQ(value.begin().key(), "b");
}

// The string is built in code instead of being parsed, so the stray byte FF reaches the writers
// themselves. They replace it with U+FFFD, raw or escaped according to the form, and keep the z
// after it.
TEST(JsonFormat, InvalidUtf8InAStringBecomesReplacement) {
  const JsonValue value = JsonValue{{"k", std::string("a\xFFz")}};
  EXPECT_EQ(write_spaced_json(value), "{\"k\": \"a\xEF\xBF\xBDz\"}");
  EXPECT_EQ(json_compact_ascii(value), R"({"k": "a\ufffdz"})");
  EXPECT_EQ(json_pretty(value, false, true), "{\n  \"k\": \"a\\ufffdz\"\n}");
}

// Both functions return the literal with its quotes, and they differ only for characters outside
// ASCII.
TEST(JsonString, OneLiteralForEveryWriter) {
  struct Case {
    std::string_view text;
    std::string_view utf8;
    std::string_view ascii;
  };
  // The row of control characters gives its length of 8 because it ends in a zero byte, where a
  // plain literal would stop. Literals such as "a\xFF" "b" are split because a hex escape would
  // otherwise take the b as another digit.
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", R"("caf\u00e9 \ud83d\ude00")"},
      {"\"q\" \\ / \x7F", "\"\\\"q\\\" \\\\ / \x7F\"", "\"\\\"q\\\" \\\\ / \x7F\""},
      {std::string_view("\b\t\n\f\r\x01\x1F\x00", 8), R"("\b\t\n\f\r\u0001\u001f\u0000")", R"("\b\t\n\f\r\u0001\u001f\u0000")"},
      // Bytes that are not UTF-8 become U+FFFD; the characters after them are kept.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\"", R"("a\ufffdb")"},
      {"\xF0\x9F" "b", "\"\xEF\xBF\xBD" "b\"", R"("\ufffdb")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ascii));
    EXPECT_EQ(json_string(c.text), c.utf8);
    EXPECT_EQ(ascii_json_string(c.text), c.ascii);
  }
}

// A character above U+FFFF becomes a surrogate pair. For U+1F600, subtracting 10000 hex leaves
// F600, whose upper ten bits give d83d and lower ten bits de00. The quotes in the first input stay
// unescaped, since this function works on finished JSON text and not on string contents.
TEST(EscapeNonAscii, LeavesAsciiAlone) {
  EXPECT_EQ(escape_non_ascii("plain {\"x\": 1}"), "plain {\"x\": 1}");
  EXPECT_EQ(escape_non_ascii("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),
            "\\u00e9\\u20ac\\ud83d\\ude00\\udbff\\udfff");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
