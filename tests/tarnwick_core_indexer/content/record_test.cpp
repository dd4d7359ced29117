/*
 * Checks the helpers that read members of a parsed JSON record: typed lookups give a null pointer
 * for a missing member or a wrong type, and text lookups turn other values into strings. The text
 * cutting and clock helpers are checked on plain strings.
 */
#include "tarnwick_core_indexer/content/record.h"

#include <gtest/gtest.h>

namespace {

using namespace tarnwick_core_indexer::content;

TEST(Record, TypedMembersReadWrongTypesAsAbsent) {
  const JsonValue record = JsonValue::parse(R"({"s":"x","a":[1],"o":{},"n":null})");
  EXPECT_EQ(*string_member(record, "s"), "x");
  EXPECT_EQ(string_member(record, "a"), nullptr);
  EXPECT_NE(array_member(record, "a"), nullptr);
  EXPECT_EQ(array_member(record, "o"), nullptr);
  EXPECT_NE(object_member(record, "o"), nullptr);
  EXPECT_EQ(object_member(record, "missing"), nullptr);
  // A member that is present but null reads as empty text; the fallback is for a missing member.
  EXPECT_EQ(display_member(record, "n", "fallback"), "");
  EXPECT_EQ(display_member(record, "missing", "fallback"), "fallback");
  EXPECT_EQ(clean_member(record, "a"), "[1]");
  EXPECT_EQ(string_member(JsonValue::parse("[1]"), "s"), nullptr);
}

// Both lists drop null and "", but a text of one blank is dropped by non_empty_texts alone.
TEST(Record, ArrayTexts) {
  const JsonValue array = JsonValue::parse(R"(["a",""," ",null,0,false,{"k":1}])");
  EXPECT_EQ(present_texts(array), (std::vector<std::string>{"a", " ", "0", "false", "{\"k\":1}"}));
  EXPECT_EQ(non_empty_texts(array), (std::vector<std::string>{"a", "0", "false", "{\"k\":1}"}));
}

// The count is in characters, not bytes: three characters of "środa" take four bytes.
TEST(Record, LeadingChars) {
  const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
      {"2025-03-01", 5, "2025-"}, {"środa", 3, "śro"}, {"ab", 5, "ab"}, {"", 5, ""}, {"日本語", 0, ""},
  };
  for (const auto& [text, count, expected] : cases) EXPECT_EQ(leading_chars(text, count), expected) << text;
}

// The digits are matched by shape and not by range, so 99:99:99 passes, but each field needs two
// digits.
TEST(Record, ClockAfterT) {
  const std::tuple<std::string_view, std::size_t, std::optional<std::string_view>> cases[] = {
      {"2025-03-01T09:15:30.5+01:00", 3, "09:15:30"},
      {"2025-03-01T09:15", 2, "09:15"},
      {"2025-03-01T99:99:99", 3, "99:99:99"},
      {"2025-03-01T09:15", 3, std::nullopt},
      {"2025-03-01 09:15:30", 3, std::nullopt},
      {"T9:15:30", 3, std::nullopt},
      {"xTabTc09:15", 2, std::nullopt},
  };
  for (const auto& [stamp, fields, expected] : cases) EXPECT_EQ(clock_after_t(stamp, fields), expected) << stamp;
}

}  // namespace
