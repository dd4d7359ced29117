// Secrets shown as presence only: every text at any depth becomes whether it is non-empty, every
// number is present; everything else keeps its shape, order and value. A secret the command sent
// is hidden where the server's answer echoes it, and nowhere else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/decode.h"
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
      {0, true},
      {1.5, true},
      {987654321, true},
      {false, false},
      {JsonValue::object(), JsonValue::object()},
      {JsonValue::array(), JsonValue::array()},
      {JsonValue::array({"a", "", 3, nullptr}), JsonValue::array({true, false, true, nullptr})},
      {{{"openai", {{"configured", true}, {"key", "sk-1"}, {"hint", ""}}}, {"google", "g"}, {"n", 2}},
       {{"openai", {{"configured", true}, {"key", true}, {"hint", false}}}, {"google", true}, {"n", true}}},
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
      R"({"credential":"a","x":[{"credential":{"k":"b"}},{"y":{"credential":""}}],"z":"credential","n":{"credential":55554444}})");
  kit::mask_members_deep(value, "credential");
  EXPECT_EQ(value.dump(),
            R"({"credential":true,"x":[{"credential":{"k":true}},{"y":{"credential":false}}],"z":"credential","n":{"credential":true}})");
}

TEST(KitPresence, HideSecretWhereverItIsEchoed) {
  const std::string_view key_name[] = {"OPENAI_API_KEY", "http://127.0.0.1:8080/v1"};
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
      // Digits echoed as a number.
      {"987654321", R"({"key":987654321,"n":9876543210,"m":[1987654321]})", R"({"key":"***","n":"***0","m":["1***"]})"},
      {"1", R"([1,10,1.5,"1"])", R"(["***",10,"***.5","***"])"},
      // Digits the reader takes for a double (rounded past 17 digits), or that lose their leading
      // zeros as a number: a number of the key's value, either sign, stands hidden whole.
      {"1234567890123456789012345", R"([1234567890123456789012345,-1.2345678901234568e24,1.234567890123456e24])",
       R"(["***","-***",1.234567890123456e+24])"},
      {"98765432109876543210", R"({"n":98765432109876543210,"m":98765432109876543210.0})", R"({"n":"***","m":"***"})"},
      {"12345678901234567890", R"([12345678901234567890,1.2345678901234567e19,-1234567890123456789])",
       R"(["***","***",-1234567890123456789])"},
      {"00123456789", R"([123456789,-123456789,123456789.0,1234567890])", R"(["***","-***","***",1234567890])"},
      // Inside a text the user gave, the secret is that text.
      {"API", R"({"m":"OPENAI_API_KEY rejected","v":"API","w":"an API_KEY"})",
       R"({"m":"OPENAI_API_KEY rejected","v":"***","w":"an ***_KEY"})"},
      {"1", R"({"endpoint_url":"http://127.0.0.1:8080/v1","note":"http://127.0.0.1:8080/v1 1"})",
       R"({"endpoint_url":"http://127.0.0.1:8080/v1","note":"http://127.0.0.1:8080/v1 ***"})"},
      // A secret equal to a kept text is the secret.
      {"OPENAI_API_KEY", R"({"m":"OPENAI_API_KEY rejected"})", R"({"m":"*** rejected"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const kit::SentSecret sent{.value = c.secret, .kept = key_name};
    EXPECT_EQ(kit::hide_secret(JsonValue::parse(c.in), sent).dump(), c.out);
  }
}

// A message, reason code or detail the server sent as an object, an array or a number: the key is
// hidden inside the value, then the value is written as JSON (where the key would stand escaped).
TEST(KitPresence, HideSecretInsideTheErrorsValues) {
  using tarnwick_core_tarn_client::ZudevoError;
  const struct {
    std::string secret;
    std::string body;
    std::string message;
    std::optional<std::string> reason_code;
    std::optional<std::string> detail;
  } cases[] = {
      {"sk-ab\"cd12345678", R"({"error":{"message":"bad sk-ab\"cd12345678","sk-ab\"cd12345678":[1]}})",
       R"({"message":"bad ***","***":[1]})", std::nullopt, std::nullopt},
      {"sk-ab\\cd12345678", R"({"reason_code":["sk-ab\\cd12345678"],"detail":{"v":"x sk-ab\\cd12345678"}})",
       R"(["***"])", R"(["***"])", R"({"v":"x ***"})"},
      {"sk-ab\ncd12345678", R"({"error":"sk-ab\ncd12345678","reason_code":7,"detail":null})", "***", "7", "null"},
      {"1234567890123456789012345", R"({"error":1234567890123456789012345,"reason_code":"e"})", "***", "e",
       std::nullopt},
      // Nothing of the key inside: the same text as the reply's own.
      {"sk-ab\tcd12345678", R"({"error":{"b":1.5,"a":[]}})", R"({"b":1.5,"a":[]})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto decoded = tarnwick_core_tarn_client::decode_response({.status = 400, .body = c.body});
    ASSERT_FALSE(decoded.has_value());
    const kit::SentSecret sent{.value = c.secret};
    const ZudevoError hidden = kit::hide_secret(decoded.error(), sent);
    const auto* message = hidden.get_if<ZudevoError::Message>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message, c.message);
    EXPECT_EQ(message->reason_code, c.reason_code);
    EXPECT_EQ(message->detail, c.detail);
    EXPECT_EQ(message->body, kit::hide_secret(JsonValue::parse(c.body), sent));
  }
}

TEST(KitPresence, HideSecretInTheServersErrorOnly) {
  using tarnwick_core_tarn_client::ZudevoError;
  const kit::SentSecret sent{.value = "tok-S3cret-7"};
  const ZudevoError message{ZudevoError::Message{.message = "refused tok-S3cret-7 twice: tok-S3cret-7",
                                                 .reason_code = "tok-S3cret-7",
                                                 .detail = "detail tok-S3cret-7",
                                                 .body = {{"error", "tok-S3cret-7"}},
                                                 .status = 400}};
  EXPECT_EQ(kit::hide_secret(message, sent),
            (ZudevoError{ZudevoError::Message{.message = "refused *** twice: ***",
                                              .reason_code = "***",
                                              .detail = "detail ***",
                                              .body = {{"error", "***"}},
                                              .status = 400}}));
  // The client's own texts hold nothing the server said.
  const ZudevoError transport{ZudevoError::Transport{"tok-S3cret-7"}};
  EXPECT_EQ(kit::hide_secret(transport, sent), transport);
}

}  // namespace

