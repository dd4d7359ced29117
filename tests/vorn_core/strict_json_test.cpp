#include "vorn_core/strict_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/colliding_names.h"
#include "support/hang_limit.h"
#include "tarnwick_core_support/json_reader.h"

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

// Names chosen to share one value of the standard library's hash, many of them in one object: each
// new name is checked against the others through a keyed hash and then appended, so the object
// reads in time that grows with its size rather than walking every earlier name per name.
TEST(StrictJson, NamesThatShareTheLibrarysHashReadInLinearTime) {
  const auto names = tarnwick_test::colliding_names(14);
  std::string text = "{";
  for (const std::string& name : names) text += "\"" + name + "\":0,";
  text.back() = '}';
  const auto begun = std::chrono::steady_clock::now();
  const auto v = read(text);
  const auto took = std::chrono::steady_clock::now() - begun;
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), names.size());
  EXPECT_EQ(v->begin().key(), names.front());
  EXPECT_EQ((--v->end()).key(), names.back());
  EXPECT_LT(took, tarnwick_test::kHangLimit);
  const auto repeated = read(text.substr(0, text.size() - 1) + ",\"" + names[1000] + "\":1}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message, "duplicate field `" + names[1000] + "`");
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

TEST(StrictJson, NestingIsBoundedLikeTheSharedReader) {
  const std::size_t limit = tarnwick_core_support::json_reader::kMaxJsonDepth;
  const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read(arrays(limit)));
  std::string objects;
  for (std::size_t i = 0; i < limit; ++i) objects += R"({"k":)";
  EXPECT_TRUE(read(objects + "1" + std::string(limit, '}')));
  for (const std::string& text : {arrays(limit + 1), arrays(100'000), R"({"local_endpoints":)" + arrays(100'000) + "}"}) {
    const auto v = read(text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "nesting exceeds 128 levels");
  }
}

}  // namespace
