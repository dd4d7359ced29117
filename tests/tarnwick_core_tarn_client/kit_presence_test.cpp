// Secrets shown as presence only: every text at any depth becomes whether it is non-empty;
// everything else keeps its shape, order and value.
#include <gtest/gtest.h>

#include <string>

#include "tarnwick_core_tarn_client/kit/presence.h"

namespace {

using tarnwick_core_tarn_client::JsonValue;
namespace kit = tarnwick_core_tarn_client::kit;

TEST(KitPresence, TextsBecomeWhetherTheyAreSet) {
  const struct {
    JsonValue in;
    JsonValue out;
  } cases[] = {
      {"sk-live-123", true},
      {"", false},
      {nullptr, nullptr},
      {0, 0},
      {1.5, 1.5},
      {false, false},
      {JsonValue::object(), JsonValue::object()},
      {JsonValue::array(), JsonValue::array()},
      {JsonValue::array({"a", "", 3, nullptr}), JsonValue::array({true, false, 3, nullptr})},
      {{{"openai", {{"configured", true}, {"key", "sk-1"}, {"hint", ""}}}, {"google", "g"}, {"n", 2}},
       {{"openai", {{"configured", true}, {"key", true}, {"hint", false}}}, {"google", true}, {"n", 2}}},
      {{{"z", "x"}, {"a", {{"deep", {"s"}}}}}, {{"z", true}, {"a", {{"deep", {true}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.dump());
    const JsonValue masked = kit::presence_only(c.in);
    EXPECT_EQ(masked, c.out);
    EXPECT_EQ(masked.dump(), c.out.dump());  // member order kept
  }
}

TEST(KitPresence, MaskMemberTouchesOnlyThatMember) {
  JsonValue endpoint = {{"endpoint_url", "http://127.0.0.1:1"}, {"credential", "tok"}};
  kit::mask_member(endpoint, "credential");
  EXPECT_EQ(endpoint.dump(), R"({"endpoint_url":"http://127.0.0.1:1","credential":true})");
  JsonValue without = {{"endpoint_url", "u"}};
  kit::mask_member(without, "credential");
  EXPECT_EQ(without.dump(), R"({"endpoint_url":"u"})");
  JsonValue text = "credential";
  kit::mask_member(text, "credential");
  EXPECT_EQ(text, "credential");
}

TEST(KitPresence, MaskMembersDeepReachesEveryDepth) {
  JsonValue value = JsonValue::parse(
      R"({"credential":"a","x":[{"credential":{"k":"b"}},{"y":{"credential":""}}],"z":"credential"})");
  kit::mask_members_deep(value, "credential");
  EXPECT_EQ(value.dump(), R"({"credential":true,"x":[{"credential":{"k":true}},{"y":{"credential":false}}],"z":"credential"})");
}

TEST(KitPresence, HideSecretWhereverItIsEchoed) {
  const struct {
    std::string secret;
    std::string in;
    std::string out;
  } cases[] = {
      {"tok-S3cret-7", R"({"a":"Bearer tok-S3cret-7","tok-S3cret-7":["xtok-S3cret-7y",1]})",
       R"({"a":"Bearer ***","***":["x***y",1]})"},
      // A short secret only as a word of its own.
      {"k", R"({"e":"bad key","f":"k","g":"[k]"})", R"({"e":"bad key","f":"***","g":"[***]"})"},
      {"-s", R"(["a-s","-sx","x -s"])", R"(["a***","-sx","x ***"])"},
      {"", R"({"a":""})", R"({"a":""})"},
      // Two names that become one: the later member wins.
      {"tok-S3cret-7", R"({"***":1,"tok-S3cret-7":2})", R"({"***":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(kit::hide_secret(JsonValue::parse(c.in), c.secret).dump(), c.out);
  }
  const auto output = kit::hide_secret(
      tarnwick_core_tarn_client::CommandOutput{"key tok-S3cret-7\n", "refused tok-S3cret-7 twice: tok-S3cret-7\n", 1},
      "tok-S3cret-7");
  EXPECT_EQ(output, (tarnwick_core_tarn_client::CommandOutput{"key ***\n", "refused *** twice: ***\n", 1}));
}

}  // namespace

