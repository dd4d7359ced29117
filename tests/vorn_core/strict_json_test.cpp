#include "vorn_core/strict_json.h"

#include <gtest/gtest.h>

namespace {

using vorn_core::strict_json::read;

TEST(StrictJson, KeepsOrderAndNesting) {
  const auto v = read(R"( {"b":1,"a":[true,null,{"c":"d"}],"e":{"f":-2.5}} )");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"b":1,"a":[true,null,{"c":"d"}],"e":{"f":-2.5}})");
}

TEST(StrictJson, RefusesRepeatedMembersAtAnyDepth) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a":1,"a":1})", "duplicate field `a`"},
      {R"({"x":{"b":1,"c":2,"b":3}})", "duplicate field `b`"},
      {R"([{"a":1},{"a":1,"a":2}])", "duplicate field `a`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = read(c.text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, c.message);
  }
  EXPECT_TRUE(read(R"({"a":{"a":1},"b":{"a":2}})"));  // the same name in sibling objects is fine
}

TEST(StrictJson, RefusesTrailingTextAndBadSyntax) {
  for (const char* text : {"{} {}", "{}x", "", " ", "{", "[1,]", "\"\xff\""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read(text));
  }
  // nlohmann's lexer ends the input at a NUL byte; valid JSON never holds a raw one.
  EXPECT_FALSE(read(std::string_view("{}\0", 3)));
  EXPECT_FALSE(read(std::string_view("{}\0{}", 5)));
  EXPECT_FALSE(read(std::string_view("\0", 1)));
  EXPECT_TRUE(read(R"("\u0000")"));
}

}  // namespace
