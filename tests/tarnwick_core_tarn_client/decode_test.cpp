/*
 * Runs status and body pairs through decode_response and compares each outcome with an expected
 * JSON value or ZudevoError. One table serves both branches: small builders make the expected
 * errors, and the loop checks which side of std::expected was filled before it compares the
 * contents. The other tests pin details the error replies rely on: the member order of the kept
 * body, which member supplies the message, and how a member is turned into text.
 */
#include <gtest/gtest.h>

#include "tarnwick_core_tarn_client/decode.h"

namespace tarnwick_core_tarn_client {
namespace {

using Outcome = std::expected<JsonValue, ZudevoError>;

struct DecodeCase {
  std::uint16_t status;
  std::string body;
  Outcome expected;
};

ZudevoError read_response(std::uint16_t status) { return ZudevoError{ZudevoError::ReadResponse{status}}; }
ZudevoError unreadable(std::uint16_t status) { return ZudevoError{ZudevoError::UnreadableError{status}}; }
// The body is the whole parsed error object, so a row spells its members twice: once as extracted
// text and once as JSON with their original types.
ZudevoError message(std::string text, std::optional<std::string> reason, std::optional<std::string> detail,
                    JsonValue body, std::uint16_t status) {
  return ZudevoError{ZudevoError::Message{std::move(text), std::move(reason), std::move(detail), std::move(body), status}};
}

// Statuses 101 and 302 take the error path like 4xx and 5xx, so a quoted string that would be a
// value under 200 is unreadable under 302. An error body has to be an object with error or
// reason_code; detail alone gives UnreadableError. With reason_code alone, as in the 409 row, the
// same text fills both message and reason.
const DecodeCase kCases[] = {
    // Success replies: any JSON document, or ReadResponse.
    {200, "null", JsonValue(nullptr)},
    {200, R"({"b": 1, "a": 2})", JsonValue{{"b", 1}, {"a", 2}}},
    {201, "[1,2]", JsonValue{1, 2}},
    {299, "\"text\"", JsonValue("text")},
    {200, "42", JsonValue(42)},
    {200, "\n\n  {\"a\": 1}\r\n\n", JsonValue{{"a", 1}}},
    // Unicode white space, not only JSON's: NO-BREAK SPACE and IDEOGRAPHIC SPACE around it.
    {200, "\xC2\xA0{\"a\": 1}\xE3\x80\x80", JsonValue{{"a", 1}}},
    {200, "\"caf\xC3\"", JsonValue("caf\xEF\xBF\xBD")},
    {204, "", std::unexpected(read_response(204))},
    {200, " \n\t ", std::unexpected(read_response(200))},
    {200, "OK", std::unexpected(read_response(200))},
    {200, "\xEF\xBB\xBF{}", std::unexpected(read_response(200))},  // a byte-order mark is not JSON
    {200, "{\"a\": 1} trailing", std::unexpected(read_response(200))},
    {200, "\x89PNG\r\n\x1A\n\x00\x00", std::unexpected(read_response(200))},
    // Error replies.
    {500, "OK", std::unexpected(unreadable(500))},
    {500, "", std::unexpected(unreadable(500))},
    {404, "[1,2]", std::unexpected(unreadable(404))},
    {400, "{}", std::unexpected(unreadable(400))},
    {500, R"({"detail": "trace"})", std::unexpected(unreadable(500))},
    {302, "\"moved\"", std::unexpected(unreadable(302))},
    {400, R"({"error": "bad day", "reason_code": "invalid_day", "detail": "use YYYYMMDD"})",
     std::unexpected(message("bad day", "invalid_day", "use YYYYMMDD",
                             JsonValue{{"error", "bad day"}, {"reason_code", "invalid_day"}, {"detail", "use YYYYMMDD"}},
                             400))},
    {409, R"({"reason_code": "conflict"})",
     std::unexpected(message("conflict", "conflict", std::nullopt, JsonValue{{"reason_code", "conflict"}}, 409))},
    {422, R"({"error": {"field": "day"}})",
     std::unexpected(message(R"({"field":"day"})", std::nullopt, std::nullopt,
                             JsonValue{{"error", {{"field", "day"}}}}, 422))},
    {500, R"({"error": null, "detail": 7})",
     std::unexpected(message("null", std::nullopt, "7", JsonValue{{"error", nullptr}, {"detail", 7}}, 500))},
    {503, R"({"error": [1, true], "reason_code": 5})",
     std::unexpected(message("[1,true]", "5", std::nullopt, JsonValue{{"error", {1, true}}, {"reason_code", 5}}, 503))},
    {101, R"({"error": "x"})", std::unexpected(message("x", std::nullopt, std::nullopt, JsonValue{{"error", "x"}}, 101))},
};

TEST(DecodeResponse, Cases) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.body);
    const Outcome outcome = decode_response(ZudevoResponse{c.status, c.body});
    // Both sides must agree before the branch below, which picks the side of c.expected to read by
    // looking at outcome alone.
    ASSERT_EQ(outcome.has_value(), c.expected.has_value())
        << (outcome ? outcome->dump() : outcome.error().describe());
    if (outcome) {
      EXPECT_EQ(*outcome, *c.expected);
      EXPECT_EQ(outcome->dump(), c.expected->dump());  // member order too
    } else {
      EXPECT_EQ(outcome.error(), c.expected.error()) << outcome.error().describe();
    }
  }
}

TEST(DecodeResponse, ErrorObjectKeepsTheServerOrder) {
  const auto outcome = decode_response(ZudevoResponse{400, R"({"z": 1, "error": "e", "a": 2})"});
  ASSERT_FALSE(outcome);
  // get_if gives a null pointer when another error kind is held, so the assertion has to come
  // before the dereference.
  const auto* error = outcome.error().get_if<ZudevoError::Message>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->body.dump(), R"({"z":1,"error":"e","a":2})");
}

// The member whose text is an error's message; the secret hiding reads the same one.
TEST(MessageMember, ErrorFirstThenReasonCode) {
  // reason_code comes first in this object, so the answer shows that error wins by name and not by
  // position.
  EXPECT_EQ(message_member(JsonValue{{"reason_code", "r"}, {"error", "e"}}), "error");
  // A null error still counts as present, which is why a reply with a null error gets the message
  // text "null".
  EXPECT_EQ(message_member(JsonValue{{"error", nullptr}}), "error");
  EXPECT_EQ(message_member(JsonValue{{"reason_code", "r"}}), "reason_code");
  // A value that is not an object has no members to look up, even when its own text is "error", so
  // the fallback name comes back.
  EXPECT_EQ(message_member(JsonValue("error")), "reason_code");
  EXPECT_EQ(message_member(JsonValue(nullptr)), "reason_code");
}

TEST(JsonMemberText, StringsBareEverythingElseCompact) {
  // Strings keep their inner quotes without added quotes or backslashes, unlike dump(), so they
  // can go straight into a sentence.
  EXPECT_EQ(json_member_text(JsonValue("a \"b\"")), "a \"b\"");
  EXPECT_EQ(json_member_text(JsonValue(nullptr)), "null");
  EXPECT_EQ(json_member_text(JsonValue(42)), "42");
  EXPECT_EQ(json_member_text(JsonValue(true)), "true");
  EXPECT_EQ(json_member_text(JsonValue{1, 2}), "[1,2]");
  EXPECT_EQ(json_member_text(JsonValue{{"a", 1}}), R"({"a":1})");
}

}  // namespace
}  // namespace tarnwick_core_tarn_client
