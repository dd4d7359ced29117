/*
 * Checks the helpers that turn reply values into text, integers, truth values and table lines,
 * along with the decimal parsers for typed numbers. Most value helpers take a pointer, where null
 * stands for a member the reply does not have, so the tests cover absent and JSON null separately.
 * Several helpers come in pairs that differ in one narrow case, and the tables put both expected
 * results side by side to show it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/kit/numbers.h"
#include "tarnwick_core_tarn_client/kit/values.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::JsonValue;

JsonValue j(std::string_view text) { return JsonValue::parse(text); }

struct TextCase {
  std::optional<std::string> json;  // absent: no value
  std::string python_bools, json_bools;
};

// The two forms differ only for a bare boolean: True against true. A boolean inside an array or
// object is written as JSON in both. A text loses its quotes at the top level but keeps them
// inside a container.
const TextCase kTexts[] = {
    {std::nullopt, "None", "None"},
    {"null", "None", "None"},
    {"true", "True", "true"},
    {"false", "False", "false"},
    {R"("plain")", "plain", "plain"},
    {"3.0", "3.0", "3.0"},
    {"1.5", "1.5", "1.5"},
    {"[1, 2]", "[1,2]", "[1,2]"},
    {R"(["a"])", R"(["a"])", R"(["a"])"},
    {R"({"b": {"c": [1, true]}, "a": "é"})", R"({"b":{"c":[1,true]},"a":"é"})", R"({"b":{"c":[1,true]},"a":"é"})"},
};

TEST(ValueText, Variants) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.json.value_or("<absent>"));
    const JsonValue value = c.json ? j(*c.json) : JsonValue();
    // An absent value is passed as a null pointer, not as JSON null, though both print None.
    const JsonValue* pointer = c.json ? &value : nullptr;
    EXPECT_EQ(value_text(pointer), c.python_bools);
    EXPECT_EQ(value_text_json_bools(pointer), c.json_bools);
  }
}

TEST(ValueText, LabelledId) {
  // The name is shown with the id in brackets only if it is not empty and differs from the id;
  // otherwise the id stands alone. A missing id leaves the brackets empty.
  const JsonValue id = "e1", name = "Ann", same = "e1", empty = "";
  EXPECT_EQ(labelled_id(&id, &name), "Ann (e1)");
  EXPECT_EQ(labelled_id(&id, &same), "e1");
  EXPECT_EQ(labelled_id(&id, &empty), "e1");
  EXPECT_EQ(labelled_id(&id, nullptr), "e1");
  EXPECT_EQ(labelled_id(nullptr, &name), "Ann ()");
}

TEST(ValueText, IntegerValue) {
  // Texts count as integers here if they are digits with at most one sign. Whatever does not fit
  // 64 signed bits gives nullopt and is neither wrapped nor clamped, as with 18446744073709551615,
  // a valid unsigned number.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"7", 7},       {R"("+7")", 7}, {R"("-12")", -12}, {R"("-")", std::nullopt}, {R"("")", std::nullopt},
      {"7.5", std::nullopt}, {R"("99999999999999999999")", std::nullopt}, {"18446744073709551615", std::nullopt},
      {R"("-9223372036854775808")", INT64_MIN}, {R"("9223372036854775808")", std::nullopt},
      {R"(" 7")", std::nullopt}, {"true", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const JsonValue value = j(text);
    EXPECT_EQ(integer_value(&value), expected);
  }
  EXPECT_EQ(integer_value(nullptr), std::nullopt);
}

TEST(ValueText, JsonInt64TakesIntegersOnly) {
  // Stricter than integer_value: a text such as "7" is refused, and so is 12.0, because it was
  // written as a float even though it is whole.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"7", 7},           {"-3", -3},           {"12.0", std::nullopt}, {R"("7")", std::nullopt},
      {"9223372036854775807", INT64_MAX},       {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", INT64_MIN},      {"null", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const JsonValue value = j(text);
    EXPECT_EQ(json_int64(&value), expected);
  }
  EXPECT_EQ(json_int64(nullptr), std::nullopt);
}

TEST(Truthiness, TwoVariants) {
  // (json, truthy, truthy_floats_true)
  const std::tuple<std::string, bool, bool> cases[] = {
      {"null", false, false}, {"false", false, false}, {"true", true, true},   {"0", false, false},
      {"0.0", false, true},   {"-1", true, true},      {"0.5", true, true},    {R"("")", false, false},
      {R"("0")", true, true}, {"[]", false, false},    {"[0]", true, true},    {"{}", false, false},
      {R"({"a":0})", true, true},
  };
  for (const auto& [text, expected, floats_true] : cases) {
    SCOPED_TRACE(text);
    const JsonValue value = j(text);
    EXPECT_EQ(truthy(&value), expected);
    EXPECT_EQ(truthy_floats_true(&value), floats_true);
  }
  EXPECT_FALSE(truthy(nullptr));
  EXPECT_FALSE(truthy_floats_true(nullptr));

  const JsonValue object = j(R"({"when": "today", "none": null, "zero": 0, "f": 0.0})");
  EXPECT_EQ(truthy_text(object, "when"), "today");
  EXPECT_EQ(truthy_text(object, "none"), "");
  EXPECT_EQ(truthy_text(object, "zero"), "");
  // The float zero yields its text while the integer zero yields nothing, so truthy_text follows
  // the variant that counts floats as true.
  EXPECT_EQ(truthy_text(object, "f"), "0.0");
  EXPECT_EQ(truthy_text(object, "missing"), "");
}

TEST(Collections, Helpers) {
  // Elements that are not texts are skipped, not converted.
  EXPECT_EQ(string_values(j(R"(["a", 1, null, "b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(object_keys(j(R"({"z": 1, "a": 2})")), (std::vector<std::string>{"z", "a"}));
  // object_key_refs returns views, so the object has a name here and outlives them. The keys come
  // in document order, z before a.
  const JsonValue object = j(R"({"z": 1, "a": 2})");
  EXPECT_EQ(object_key_refs(object), (std::vector<std::string_view>{"z", "a"}));
  // A width of zero still gives an entry, so the rules stay in step with their columns.
  const std::size_t widths[] = {2, 0, 3};
  EXPECT_EQ(rule_strings(widths), (std::vector<std::string>{"--", "", "---"}));
}

TEST(TextTable, PadsEveryCellByCharacters) {
  const std::string headers[] = {"id", "name"};
  // Both columns are 4 wide, from 1000 and from name, with two spaces between. Zoë has 3
  // characters in 4 bytes and so gets one space. The last column is padded as well, which leaves
  // trailing spaces.
  const std::vector<std::vector<std::string>> rows = {{"1", "Zoë"}, {"1000", "A"}};
  EXPECT_EQ(text_table(headers, rows), (std::vector<std::string>{
                                           "id    name",
                                           "----  ----",
                                           "1     Zoë ",
                                           "1000  A   ",
                                       }));
}

// The whole text must be digits after at most one sign: no spaces, no trailing letters. One past
// the type's largest value gives nullopt, so 18446744073709551615 parses as u64 and
// 18446744073709551616 does not.
TEST(Numbers, DecimalParse) {
  EXPECT_EQ(parse_u64("+5"), 5u);
  EXPECT_EQ(parse_u64("-5"), std::nullopt);
  EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_i64("-5"), -5);
  EXPECT_EQ(parse_i64("-"), std::nullopt);
  EXPECT_EQ(parse_i64("+"), std::nullopt);
  EXPECT_EQ(parse_i64("+-5"), std::nullopt);
  EXPECT_EQ(parse_i64(""), std::nullopt);
  EXPECT_EQ(parse_i64(" 5"), std::nullopt);
  EXPECT_EQ(parse_i64("5x"), std::nullopt);
  // This is INT32_MAX + 1; it would fit 64 bits, so the limit checked is that of the narrow type.
  EXPECT_EQ(parse_i32("2147483648"), std::nullopt);
  EXPECT_EQ(parse_u32("4294967295"), UINT32_MAX);
}

}  // namespace
