#include "tarnwick_core_support/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace {

using tarnwick_core_support::json_reader::kMaxJsonDepth;
using tarnwick_core_support::json_reader::nul_byte_text;
using tarnwick_core_support::json_reader::parse_json_value;
using tarnwick_core_support::json_reader::too_deep_text;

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

TEST(JsonReader, ADeepButUnfinishedTextIsRefused) {
  const auto value = parse_json_value(std::string(100'000, '['));
  ASSERT_FALSE(value);
}

}  // namespace
