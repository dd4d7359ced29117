/*
 * Checks the step between a command and its transport: one call sends one request, and its reply
 * comes back as decoded JSON or as a ZudevoError. A scripted transport hands out queued outcomes
 * and records what was sent, so the tests can inspect both sides without a server. The query
 * helper is checked separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/kit/request.h"

namespace {

using namespace tarnwick_core_tarn_client;
using tarnwick_test_support::ScriptedTransport;

TEST(RequestJson, BuildsOneRequestAndDecodes) {
  ScriptedTransport transport;
  // Replies must be queued before the call that uses them.
  transport.reply(200, R"({"ok": true})");
  auto reply = kit::request_json(transport, kit::Route{.method = ZudevoMethod::Post, .path = "/app/x"},
                                 {QueryParam::single("a", "1")}, JsonValue{{"k", "v"}}, TimeoutClass::Upload);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], true);
  // Exactly one request goes out, with no hidden retry, and the checks below compare it part by
  // part.
  ASSERT_EQ(transport.requests().size(), 1u);
  const ZudevoRequest& sent = transport.requests()[0];
  EXPECT_EQ(sent.path, "/app/x");
  EXPECT_EQ(sent.query, (std::vector<QueryParam>{QueryParam::single("a", "1")}));
  EXPECT_TRUE(sent.headers.empty());
  EXPECT_EQ(sent.body, (JsonValue{{"k", "v"}}));
  EXPECT_EQ(sent.method, ZudevoMethod::Post);
  EXPECT_EQ(sent.timeout_class, TimeoutClass::Upload);
}

const kit::Route kGetX{.method = ZudevoMethod::Get, .path = "/x"};

TEST(RequestJson, ErrorsPassThrough) {
  ScriptedTransport transport;
  // The three outcomes are used up in the order they are queued, one for each call below.
  transport.fail(ZudevoError{ZudevoError::Timeout{"GET /x exceeded"}});
  transport.reply(404, R"({"error": "nope", "reason_code": "entity_not_found"})");
  transport.reply(200, "not json");
  auto timeout = kit::zudevo_request(transport, kGetX);
  ASSERT_FALSE(timeout);
  EXPECT_TRUE(timeout.error().is<ZudevoError::Timeout>());
  auto message = kit::zudevo_request(transport, kGetX);
  ASSERT_FALSE(message);
  ASSERT_TRUE(message.error().is<ZudevoError::Message>());
  EXPECT_EQ(message.error().get_if<ZudevoError::Message>()->reason_code, "entity_not_found");
  auto unreadable = kit::zudevo_request(transport, kGetX);
  ASSERT_FALSE(unreadable);
  // A success status with a body that is not JSON is a read error, and it keeps the status 200.
  EXPECT_EQ(unreadable.error(), (ZudevoError{ZudevoError::ReadResponse{200}}));
  // No timeout class was passed, so each request carries the standard one.
  for (const auto& sent : transport.requests()) EXPECT_EQ(sent.timeout_class, TimeoutClass::Standard);
}

TEST(OptionalQuery, KeepsPresentValuesInOrder) {
  // An absent value drops its parameter, while an empty one is still sent: type disappears and
  // facet stays.
  EXPECT_EQ(kit::optional_query({{"query", "ada"}, {"type", std::nullopt}, {"facet", ""}}),
            (std::vector<QueryParam>{QueryParam::single("query", "ada"), QueryParam::single("facet", "")}));
}

}  // namespace
