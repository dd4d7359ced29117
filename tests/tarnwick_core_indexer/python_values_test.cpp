/*
 * Checks conversions that reproduce Python's treatment of JSON values for text, integers, truth
 * and title case, and their storage as edge values. The functions take a pointer to the value, and
 * null stands for a missing field. Values are either converted, reduced to an empty default, or
 * refused with an error naming the field. Where the exact Python text cannot be produced, refusing
 * is preferred to returning something similar.
 */
#include "tarnwick_core_indexer/edges/python_values.h"

#include <gtest/gtest.h>

namespace tarnwick_core_indexer::edges {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// The control characters U+001C to U+001F and the ideographic space U+3000 count as white space
// here, beyond what an ASCII trim would remove.
TEST(PythonStrip, UsesPythonsWhiteSpace) {
  EXPECT_EQ(python_strip("\x1c\x1f  x y \t\xE3\x80\x80"), "x y");
  EXPECT_EQ(python_strip("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // U+200B is no white space
  EXPECT_EQ(python_strip(""), "");
}

// Falsy values become empty before any formatting takes place, so 0 gives "" and not "0". true is
// written with Python's capital letter, and strings are stripped.
TEST(PythonTextOrEmpty, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", ""}, {"false", ""}, {"null", ""}, {"0.0", ""}, {"\"\"", ""}, {"[]", ""}, {"{}", ""},
      {"true", "True"}, {"\"  x \\u001f\"", "x"}, {"12", "12"}, {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
  };
  for (const auto& [json, text] : cases) {
    SCOPED_TRACE(json);
    const Json value = parse(json);
    EXPECT_EQ(python_text_or_empty(&value, "f"), std::string(text));
  }
  EXPECT_EQ(python_text_or_empty(nullptr, "f"), "");
}

// 0.5 is an error although 0.0 in the table above is not: the falsy check catches 0.0 before its
// type matters.
TEST(PythonTextOrEmpty, RefusesWhatPythonWouldPrintDifferently) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.5", "cannot reproduce Python str() for title value of type float"},
      {"[1]", "cannot reproduce Python str() for title value of type array"},
      {"{\"a\": 1}", "cannot reproduce Python str() for title value of type object"},
  };
  for (const auto& [json, message] : cases) {
    const Json value = parse(json);
    const auto text = python_text_or_empty(&value, "title");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(describe(text.error()), message);
  }
  // Called directly, python_str has no such check in front of it, so null is refused here while
  // python_text_or_empty turns it into "".
  EXPECT_EQ(describe(python_str(Json(nullptr), "x").error()), "cannot reproduce Python str() for x value of type null");
}

// Text counts as a number only if it is an optional sign and ASCII digits after trimming;
// otherwise the result is 0, not an error. Floats are cut toward zero, so -3.9 gives -3. The
// smallest 64-bit value is still accepted as text.
TEST(PythonIntOrZero, Table) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"\" 42 \"", 42}, {"\"+7\"", 7}, {"\"-\"", 0}, {"\"1_000\"", 0}, {"\"abc\"", 0}, {"\"\"", 0},
      {"3.9", 3}, {"-3.9", -3}, {"0.0", 0}, {"true", 1}, {"false", 0}, {"null", 0}, {"[5]", 0}, {"{}", 0},
      {"9223372036854775807", 9223372036854775807}, {"\"-9223372036854775808\"", INT64_MIN},
      {"\"\\u0661\"", 0},  // Arabic-Indic digit one
      {"\"1 2\"", 0},
  };
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json);
    const Json value = parse(json);
    EXPECT_EQ(python_int_or_zero(&value, "weight"), expected);
  }
  EXPECT_EQ(python_int_or_zero(nullptr, "weight"), 0);
}

// A number that is too large is an error, in contrast to text that is no number at all. It is
// neither clamped nor wrapped: 9.3e18 lies just above 2^63, about 9.22e18, and the last two texts
// miss the range by one.
TEST(PythonIntOrZero, OutOfRange) {
  for (const char* json : {"\"99999999999999999999\"", "9223372036854775808", "9.3e18", "-9.3e18",
                           "\"9223372036854775808\"", "\"-9223372036854775809\""}) {
    SCOPED_TRACE(json);
    const Json value = parse(json);
    const auto n = python_int_or_zero(&value, "weight");
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(describe(n.error()), "edge integer field weight is outside i64 range");
  }
}

// The variant keeps apart the two failures that the callers treat differently. Leading zeros do
// not mean octal, so "007" is 7, and a second sign or a sign without digits is not an integer.
TEST(ParseIntText, Kinds) {
  using Result = std::variant<std::int64_t, NotAnInteger, IntegerOutOfRange>;
  EXPECT_EQ(parse_int_text("007"), Result(std::int64_t{7}));
  EXPECT_EQ(parse_int_text("+-1"), Result(NotAnInteger{}));
  EXPECT_EQ(parse_int_text("+"), Result(NotAnInteger{}));
  EXPECT_EQ(parse_int_text("\x1c 5\x1f"), Result(std::int64_t{5}));
  EXPECT_EQ(parse_int_text("18446744073709551616"), Result(IntegerOutOfRange{}));
}

// Booleans are stored as the texts "1" and "0", not as integers. Strings keep their spaces, unlike
// in the text conversion above.
TEST(EdgeValueFromJson, Table) {
  const std::pair<const char*, EdgeValue> cases[] = {
      {"null", EdgeValue::null()},        {"true", EdgeValue::text("1")},   {"false", EdgeValue::text("0")},
      {"2.5", EdgeValue::real(2.5)},      {"-4", EdgeValue::integer(-4)},   {"\" x \"", EdgeValue::text(" x ")},
  };
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json);
    const Json value = parse(json);
    EXPECT_EQ(edge_value_from_json(&value, "label"), expected);
  }
  EXPECT_EQ(edge_value_from_json(nullptr, "label"), EdgeValue::null());
  const Json array = parse("[1]");
  EXPECT_EQ(describe(edge_value_from_json(&array, "label").error()), "edge field label does not support array");
  const Json object = parse("{}");
  EXPECT_EQ(describe(edge_value_from_json(&object, "label").error()), "edge field label does not support object");
  // This is 2^63, one more than a signed 64-bit integer can hold.
  const Json big = parse("9223372036854775808");
  EXPECT_EQ(describe(edge_value_from_json(&big, "ts").error()), "edge integer field ts is outside i64 range");
}

// A letter is capitalized after anything that is not a letter, so the digit in "2nd" gives "2Nd"
// and the hyphen starts a new word. Underscores become spaces. ß turns into SS at the start of a
// word but stays as it is inside one.
TEST(HumanizeLabel, TitleCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"team_meeting", "Team Meeting"},
      {"mary-jane", "Mary-Jane"},
      {"follow_up_2nd", "Follow Up 2Nd"},
      {"STRASSE_stra\xC3\x9F" "e", "Strasse Stra\xC3\x9F" "e"},
      {"\xC3\x9F" "x", "SSx"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(humanize_label(in), out);
}

TEST(IsTruthy, PythonRules) {
  // The parsed value needs a name because is_truthy takes its address.
  const auto truthy = [](const char* json) {
    const Json value = parse(json);
    return is_truthy(&value);
  };
  EXPECT_FALSE(is_truthy(nullptr));
  for (const char* json : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) EXPECT_FALSE(truthy(json)) << json;
  // Containers and strings are judged by being non-empty, not by their content, so [0] and "no"
  // are true.
  for (const char* json : {"true", "1", "-0.5", "\"no\"", "[0]", "{\"a\":0}"}) EXPECT_TRUE(truthy(json)) << json;
}

}  // namespace
}  // namespace tarnwick_core_indexer::edges
