/*
 * Exercises the JSON and text helpers that turn stored content into records and display strings.
 * Text is parsed into a JsonValue, either whole or line by line, and then written back compactly
 * or reduced to plain text. The cases fix the properties that must survive this round trip: key
 * order, the kind of a number and UTF-8 text. They also fix which inputs are dropped quietly and
 * which are reported as absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_indexer/content/json_lines.h"
#include "tarnwick_core_indexer/content/json_reader.h"
#include "tarnwick_core_indexer/content/json_writer.h"
#include "tarnwick_core_indexer/content/text.h"
#include "tarnwick_core_support/bounded_lines.h"

namespace {

using namespace tarnwick_core_indexer::content;

// For valid input only: value() throws when the parse gave nothing, which fails the calling test.
JsonValue parse(std::string_view text) { return parse_json_value(text).value(); }

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// 128 nested arrays are the deepest accepted, and one more is refused. Depth far beyond the limit
// must also come back as an ordinary failure. Trailing spaces are fine after a value, but other
// trailing text rejects the whole input.
TEST(ParseJsonValue, DepthLimit) {
  EXPECT_TRUE(parse_json_value(nested_arrays(128)).has_value());
  EXPECT_FALSE(parse_json_value(nested_arrays(129)).has_value());
  EXPECT_FALSE(parse_json_value(nested_arrays(100000)).has_value());
  EXPECT_FALSE(parse_json_value("{\"a\":1} x").has_value());
  EXPECT_TRUE(parse_json_value("{\"a\":1}   ").has_value());
}

// An integer above the signed range stays exact as unsigned up to 2^64 − 1. The next value,
// 18446744073709551616, no longer fits and becomes a float. 1.0 remains a float, so writing it
// back can keep its decimal point.
TEST(ParseJsonValue, NumbersKeepTheirKind) {
  EXPECT_TRUE(parse("9223372036854775807").is_number_integer());
  EXPECT_TRUE(parse("18446744073709551615").is_number_unsigned());
  EXPECT_TRUE(parse("18446744073709551616").is_number_float());
  EXPECT_TRUE(parse("1.0").is_number_float());
}

// The records of a JSON-lines text as every reader of one takes them: split at "\n", one
// record per line.
std::vector<JsonValue> line_records(std::string_view content) {
  std::vector<JsonValue> records;
  std::size_t offset = 0;
  std::size_t number = 0;
  // offset carries the reading position from one call to the next, and the loop ends when no line
  // is left.
  while (auto line = tarnwick_core_support::bounded_file::next_line(content, offset, number, kMaxJsonLineBytes)) {
    // A line that gives no record is skipped without stopping the lines after it.
    if (auto record = parse_json_line(line->text)) records.push_back(std::move(*record));
  }
  return records;
}

// Of the lines here, those with a, c, d and e survive. The object b is lost because text follows
// it. The a line still ends in "\r", and d is wrapped in U+00A0, which is not JSON white space, so
// it has to be trimmed before parsing. The last line counts without a final newline.
TEST(ParseJsonLine, SkipsWhatIsNotAnObject) {
  const auto records = line_records(
      "{\"a\":1}\r\n\n  \n[1]\n\"s\"\n3\nnull\n{\"b\":2} x\n{\"c\":3}   \nnot json\n\xc2\xa0{\"d\":4}\xc2\xa0\n{\"e\":5}");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].dump(), "{\"a\":1}");
  EXPECT_EQ(records[1].dump(), "{\"c\":3}");
  EXPECT_EQ(records[2].dump(), "{\"d\":4}");
  EXPECT_EQ(records[3].dump(), "{\"e\":5}");
  EXPECT_TRUE(line_records("\n\n[1,2]\n\"x\"\n").empty());
}

// An array is not unpacked into the objects it holds.
TEST(ParseJsonDocument, OnlyAnObjectIsARecord) {
  EXPECT_EQ(parse_json_document(" {\"a\":1}\n").size(), 1u);
  EXPECT_TRUE(parse_json_document("[{\"a\":1}]").empty());
  EXPECT_TRUE(parse_json_document("{").empty());
}

TEST(WriteCompactJson, KeyOrderEscapesAndNumbers) {
  EXPECT_EQ(write_compact_json(parse("{\"b\": 1, \"a\": [1, \"x\", {\"z\": null}]}")),
            "{\"b\":1,\"a\":[1,\"x\",{\"z\":null}]}");
  EXPECT_EQ(write_compact_json(parse(R"(["q\"b\\s/\b\f\n\r\t\u0001\u001f é"])")),
            "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f é\"]");
  // 0xff can never occur in UTF-8, so the writer returns nothing rather than broken output.
  JsonValue invalid = std::string("\xff");
  EXPECT_EQ(write_compact_json(invalid), std::nullopt);
}

// Whole values keep ".0" so that they read back as floats, and exponents carry a sign and at least
// two digits: 1.5e-7 becomes 1.5e-07.
TEST(FormatJsonDouble, ShortestRoundTrip) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e16, "1e+16"}, {1.5e-7, "1.5e-07"}, {123456.789, "123456.789"},
      {0.0, "0.0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_json_double(value), text);
}

// A string gives its bare content without quotes or escapes, while an array falls back to compact
// JSON.
TEST(DisplayText, EachKind) {
  EXPECT_EQ(display_text(parse("null")), "");
  EXPECT_EQ(display_text(parse("true")), "true");
  EXPECT_EQ(display_text(parse("false")), "false");
  EXPECT_EQ(display_text(parse("-42")), "-42");
  EXPECT_EQ(display_text(parse("18446744073709551615")), "18446744073709551615");
  EXPECT_EQ(display_text(parse("1.0")), "1.0");
  EXPECT_EQ(display_text(parse("\"say \\\"hi\\\"\"")), "say \"hi\"");
  EXPECT_EQ(display_text(parse("[1, \"x\"]")), "[1,\"x\"]");
}

TEST(Truthiness, CleanFieldAndRawText) {
  for (const char* falsy : {"false", "0", "0.0", "\"\"", "[]", "{}", "null"}) {
    SCOPED_TRACE(falsy);
    const JsonValue value = parse(falsy);
    EXPECT_FALSE(is_truthy(value));
    // Here false and 0 give empty text, whereas display_text writes them out.
    EXPECT_EQ(clean_text(&value), "");
  }
  const JsonValue yes = parse("true");
  EXPECT_EQ(clean_text(&yes), "true");
  EXPECT_EQ(clean_text(nullptr), "");
  // field_text treats blank, falsy and missing fields alike as absent. The blank one is a
  // non-empty string and becomes empty only after trimming; raw_field_text skips the trimming and
  // so returns its three spaces.
  const JsonValue record = parse(R"({"a":" x ","blank":"   ","zero":0,"n":2})");
  EXPECT_EQ(clean_text(member(record, "a")), "x");
  EXPECT_EQ(field_text(record, "a"), "x");
  EXPECT_EQ(field_text(record, "blank"), std::nullopt);
  EXPECT_EQ(field_text(record, "zero"), std::nullopt);
  EXPECT_EQ(field_text(record, "missing"), std::nullopt);
  EXPECT_EQ(raw_field_text(record, "a"), " x ");
  EXPECT_EQ(raw_field_text(record, "blank"), "   ");
  EXPECT_EQ(field_text(record, "n"), "2");
}

// Capitalizing may lengthen a word, as ß becomes SS. Truncation counts characters, not bytes:
// "ééé" is six bytes long, yet a limit of 2 keeps two whole letters. The dots come on top of the
// limit, so "abcd" cut at 3 ends up with six characters.
TEST(TextHelpers, CaseAndTruncation) {
  EXPECT_EQ(humanize_key("deep_work"), "Deep Work");
  EXPECT_EQ(humanize_key("__a__b__"), "A B");
  EXPECT_EQ(humanize_key(""), "");
  EXPECT_EQ(capitalize_word("ÉCOLE"), "École");
  EXPECT_EQ(capitalize_word("ßx"), "SSx");
  EXPECT_EQ(capitalize_word(""), "");
  EXPECT_EQ(truncate_with_ellipsis("abc", 3), "abc");
  EXPECT_EQ(truncate_with_ellipsis("abcd", 3), "abc...");
  EXPECT_EQ(truncate_with_ellipsis("ééé", 2), "éé...");
}

}  // namespace
