#include "tarnwick_core_support/json_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <fmt/format.h>

namespace {

using tarnwick_core_support::json_reader::check_json_value;
using tarnwick_core_support::json_reader::JsonValue;
using tarnwick_core_support::json_reader::kMaxJsonDepth;
using tarnwick_core_support::json_reader::kMaxJsonValues;
using tarnwick_core_support::json_reader::negative_depth_text;
using tarnwick_core_support::json_reader::nul_byte_text;
using tarnwick_core_support::json_reader::parse_json_value;
using tarnwick_core_support::json_reader::too_deep_text;
using tarnwick_core_support::json_reader::too_many_values_text;

std::string arrays(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"k":)";
  return text + "null" + std::string(depth, '}');
}

TEST(JsonReader, KeepsOrderNumbersAndText) {
  const auto value = parse_json_value(" {\"b\":1,\"a\":[true,null,{\"c\":\"d\"}],\"e\":-2.5,\"u\":18446744073709551615} \n");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"({"b":1,"a":[true,null,{"c":"d"}],"e":-2.5,"u":18446744073709551615})");
  EXPECT_TRUE((*value)["b"].is_number_integer());
}

TEST(JsonReader, RefusesWhatIsNotOneValue) {
  for (const char* text : {"", " ", "{", "[1,]", "{} {}", "1 x", "tru"}) {
    SCOPED_TRACE(text);
    const auto value = parse_json_value(text);
    ASSERT_FALSE(value);
    EXPECT_NE(value.error(), too_deep_text());
  }
}

// The JSON library takes a NUL for the end of the text; the reader refuses one wherever it
// stands, so nothing can hide behind it.
TEST(JsonReader, RefusesANulByte) {
  using namespace std::string_view_literals;
  for (const std::string_view text : {"{\"a\":1}\0"sv, "{\"a\":1}\0{\"b\":2}"sv, "{\"a\":1}\0 garbage"sv, "\0"sv,
                                      "[1,\0 2]"sv, "\"a\0b\""sv}) {
    SCOPED_TRACE(std::string(text));
    const auto value = parse_json_value(text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), nul_byte_text());
  }
  EXPECT_EQ(nul_byte_text(), "unexpected NUL byte in JSON text");
  EXPECT_TRUE(parse_json_value(R"({"a":"\u0000"})"));  // an escaped NUL is a character like any other
}

TEST(JsonReader, NestingUpToTheLimitOnly) {
  EXPECT_EQ(too_deep_text(), "nesting exceeds 128 levels");
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {arrays(kMaxJsonDepth), true},
      {objects(kMaxJsonDepth), true},
      {R"({"a":)" + arrays(kMaxJsonDepth - 1) + "}", true},
      {arrays(kMaxJsonDepth + 1), false},
      {objects(kMaxJsonDepth + 1), false},
      {R"({"a":)" + arrays(kMaxJsonDepth) + "}", false},
      {arrays(100'000), false},
      {objects(100'000), false},
      {fmt::format("[{},{}]", arrays(200), arrays(1)), false},  // a deep element early, a shallow one after
      {fmt::format("[{},{}]", arrays(1), arrays(200)), false},  // and the other way round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto value = parse_json_value(c.text);
    EXPECT_EQ(value.has_value(), c.accepted);
    if (!c.accepted && !value) {
      EXPECT_EQ(value.error(), too_deep_text());
    }
  }
}

// A tighter limit for values others will wrap; it never loosens the reader's own.
TEST(JsonReader, ATighterLimit) {
  EXPECT_TRUE(parse_json_value(arrays(3), 3));
  EXPECT_EQ(parse_json_value(arrays(4), 3).error(), "nesting exceeds 3 levels");
  EXPECT_EQ(parse_json_value(objects(4), 3).error(), too_deep_text(3));
  EXPECT_TRUE(parse_json_value(arrays(kMaxJsonDepth), kMaxJsonDepth + 10));
  EXPECT_EQ(parse_json_value(arrays(kMaxJsonDepth + 1), kMaxJsonDepth + 10).error(), too_deep_text());
}

// A limit below zero is refused rather than read as no limit at all; zero allows a scalar only.
TEST(JsonReader, ALimitBelowZeroIsRefused) {
  EXPECT_EQ(negative_depth_text(-1), "nesting limit -1 is below zero");
  for (const int limit : {-1, -128, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(limit);
    for (const std::string& text : {std::string("1"), arrays(1), arrays(200)}) {
      const auto value = parse_json_value(text, limit);
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), negative_depth_text(limit));
    }
  }
  EXPECT_TRUE(parse_json_value("1", 0));
  EXPECT_EQ(parse_json_value(arrays(1), 0).error(), too_deep_text(0));
}

// The parser's own messages, word for word: commands print them after their own prefix.
TEST(JsonReader, MalformedTextsGiveTheParsersMessage) {
  const std::string at = "[json.exception.parse_error.101] parse error at line 1, column ";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", at + "1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"{", at + "2: syntax error while parsing object key - unexpected end of input; expected string literal"},
      {"[1,]", at + "4: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
      {"{} {}", at + "4: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"tru", at + "4: syntax error while parsing value - invalid literal; last read: 'tru'"},
      {R"("\x")", at + R"(3: syntax error while parsing value - invalid string: forbidden character after backslash; last read: '"\x')"},
      {R"({"a"})", at + "5: syntax error while parsing object separator - unexpected '}'; expected ':'"},
      {"{1:2}", at + "2: syntax error while parsing object key - unexpected number literal; expected string literal"},
      {"01", at + "2: syntax error while parsing value - unexpected number literal; expected end of input"},
      {"1.", at + "3: syntax error while parsing value - invalid number; expected digit after '.'; last read: '1.'"},
      {"1e999", "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
      {"[1 2]", at + "4: syntax error while parsing array - unexpected number literal; expected ']'"},
      {"\xEF\xBB{}", at + "3: syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if given; last read: '\xEF\xBB{'"},
      // Past the depth limit the rest is still read: a syntax error after it is what is reported.
      {arrays(200) + "x", at + "402: syntax error while parsing value - invalid literal; last read: '1" + std::string(200, ']') + "x'; expected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto value = parse_json_value(c.text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), c.error);
  }
  EXPECT_EQ(parse_json_value("\xEF\xBB\xBF [1]").value(), JsonValue::array({1}));  // a byte-order mark is skipped
}

// A repeated member name keeps its first place and takes the last value, in small objects and in
// objects large enough to be indexed alike.
TEST(JsonReader, ARepeatedMemberKeepsItsPlaceAndTakesTheLastValue) {
  EXPECT_EQ(parse_json_value(R"({"a":1,"b":2,"a":{"c":[3]}})")->dump(), R"({"a":{"c":[3]},"b":2})");
  EXPECT_EQ(parse_json_value(R"({"":1,"":2})")->dump(), R"({"":2})");
  std::string text = "{";
  std::string expected = "{";
  for (int i = 0; i < 1000; ++i) {
    text += fmt::format(R"("k{}":{},)", i % 300, i);
    if (i < 300) expected += fmt::format(R"("k{}":{},)", i, 900 + i >= 1000 ? 600 + i : 900 + i);
  }
  text += R"("k0":"last"})";
  expected.replace(1, expected.find(',') - 1, R"("k0":"last")");
  expected.back() = '}';
  EXPECT_EQ(parse_json_value(text)->dump(), expected);
}

// Large containers and every number form come back exactly.
TEST(JsonReader, LargeContainersAndNumberForms) {
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) text += fmt::format("{}[{},{{}},{{\"x\":[]}}]", i > 0 ? "," : "", i);
  text += "]";
  const auto value = parse_json_value(text);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->size(), 5000u);
  EXPECT_EQ(value->dump(), text);
  const auto numbers = parse_json_value("[9223372036854775807,-9223372036854775808,18446744073709551615,"
                                        "18446744073709551616,1.0,-0,1e2]");
  ASSERT_TRUE(numbers) << numbers.error();
  EXPECT_TRUE((*numbers)[0].is_number_unsigned());  // the library's form of every integer without a sign
  EXPECT_TRUE((*numbers)[1].is_number_integer() && !(*numbers)[1].is_number_unsigned());
  EXPECT_TRUE((*numbers)[2].is_number_unsigned());
  EXPECT_TRUE((*numbers)[3].is_number_float());
  EXPECT_EQ(numbers->dump(), "[9223372036854775807,-9223372036854775808,18446744073709551615,1.8446744073709552e+19,1.0,0,100.0]");
}

// A bounded count of values, so that no text within the size bounds costs more memory than a
// process has: all values are counted, the whole value among them.
TEST(JsonReader, ValuesUpToTheBoundOnly) {
  EXPECT_EQ(too_many_values_text(), "more than 8388608 values");
  std::string over = "[0";  // one value more than the bound
  for (std::size_t i = 1; i < kMaxJsonValues; ++i) over += ",0";
  over += "]";
  EXPECT_EQ(parse_json_value(over).error(), too_many_values_text());
  // Text that is not JSON still says so.
  EXPECT_EQ(parse_json_value(over + "]").error().substr(0, 32), "[json.exception.parse_error.101]");
  const auto at_bound = parse_json_value(over.replace(over.size() - 3, 3, "]"));
  ASSERT_TRUE(at_bound) << at_bound.error();
  EXPECT_EQ(at_bound->size(), kMaxJsonValues - 1);
}

TEST(JsonReader, ADeepButUnfinishedTextIsRefused) {
  const auto value = parse_json_value(std::string(100'000, '['));
  ASSERT_FALSE(value);
}

// The check that runs once a value did not fit in memory says what the reader says, word for
// word and at the same line and column, for every cut and every one-byte change of a few texts,
// and nothing for the texts it reads.
TEST(JsonReader, TheCheckWithoutAValueRefusesAsTheReaderDoes) {
  const std::string texts[] = {
      R"({"a": [1, -2.5e3, true, false, null], "b": {"c": "d\u00e9\n"}})",
      "[\n  {\"k\": \"v\"},\r\n  {},\t[]\n]",
      "\xEF\xBB\xBF {\"bom\": 0}",
      R"("\ud83d\udd11 cafÃ©")",
      "[[[[1]]],[{\"x\":[{}]}]] ",
      "18446744073709551616",
      "[" + arrays(kMaxJsonDepth) + "]",
  };
  const char replacements[] = {'{', '}', '[', ']', ',', ':', '"', '\\', 'x', '0', '-', '.', 'e', 't', 'n', 'f', ' ', '\n', '\r', '\x01', '\xC3', '\xEF'};
  std::size_t compared = 0;
  const auto compare = [&](const std::string& text) {
    const auto value = parse_json_value(text, 100);
    const auto refusal = check_json_value(text, 100);
    if (value) {
      EXPECT_EQ(refusal, std::nullopt) << text;
    } else {
      EXPECT_EQ(refusal, value.error()) << text;
    }
    ++compared;
  };
  for (const std::string& text : texts) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) compare(text.substr(0, cut));
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (const char c : replacements) {
        std::string changed = text;
        changed[at] = c;
        compare(changed);
      }
      compare(text.substr(0, at) + "}" + text.substr(at));
    }
  }
  EXPECT_GT(compared, 3000u);
  EXPECT_EQ(check_json_value(arrays(2) , -1), negative_depth_text(-1));
  EXPECT_EQ(check_json_value(std::string("[\0]", 3)), nul_byte_text());
}

// A syntax error after a long run of brackets, commas and white space, which the check reads
// without holding it (see LargeJson.* for its memory).
TEST(JsonReader, TheCheckFindsAnErrorAfterALongRunOfBrackets) {
  std::string flood = "[";
  while (flood.size() < 1'000'000) flood += "{},[], ";
  const auto value = parse_json_value(flood + "{},]");
  ASSERT_FALSE(value);
  EXPECT_EQ(check_json_value(flood + "{},]"), value.error());
}

}  // namespace
