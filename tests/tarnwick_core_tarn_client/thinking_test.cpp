// The thinking module's conventions against a scripted transport: the provider lookups other
// thinking commands build on, the module's truthiness, and the mapping of every request error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/thinking/conventions.h"
#include "tarnwick_core_tarn_client/kit/config_errors.h"
#include "tarnwick_core_tarn_client/kit/errors.h"
#include "tarnwick_core_tarn_client/kit/values.h"
#include "support/handler_record.h"

namespace {

namespace commands = tarnwick_core_tarn_client::handlers::thinking;
namespace thinking = tarnwick_core_tarn_client::handlers::thinking;
namespace kit = tarnwick_core_tarn_client::kit;
using tarnwick_core_tarn_client::CommandInvocation;
using tarnwick_core_tarn_client::CommandOutput;
using tarnwick_core_tarn_client::JsonValue;
using tarnwick_core_tarn_client::ZudevoError;
using tarnwick_core_tarn_client::ZudevoMethod;

// Takes the route from the generated providers_show entry, so the lookups are tested with the
// route that command declares. The method and path it must resolve to are written out in the test
// below.
kit::Route providers_route() { return kit::route<commands::routes::providers_show>(); }

// The three scripted outcomes are used up in order, one per call. A reply without "active_lane" is
// a success that yields an empty object, so callers can read members from it without a special
// case; only a failed request gives an error, and its kind is passed on unchanged.
TEST(ThinkingConventions, FetchActiveLane) {
  tarnwick_test_support::ScriptedTransport transport;
  transport.reply(200, R"({"active_lane": {"lane": "local", "provider": "local"}, "x": 1})");
  transport.reply(200, R"({"providers": []})");
  transport.fail(ZudevoError{ZudevoError::Timeout{"GET /app/thinking/api/providers exceeded"}});

  EXPECT_EQ(thinking::fetch_active_lane(transport, providers_route())->dump(),
            R"({"lane":"local","provider":"local"})");
  EXPECT_EQ(thinking::fetch_active_lane(transport, providers_route())->dump(), "{}");
  const auto failed = thinking::fetch_active_lane(transport, providers_route());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<ZudevoError::Timeout>());

  // One request per lookup: neither the empty result nor the timeout may cause a retry.
  ASSERT_EQ(transport.requests().size(), 3u);
  for (const auto& request : transport.requests()) {
    EXPECT_EQ(request.method, ZudevoMethod::Get);
    EXPECT_EQ(request.path, "/app/thinking/api/providers");
    EXPECT_TRUE(request.query.empty());
    EXPECT_FALSE(request.body);
  }
}

// Numbers are false when they equal zero, in integer or floating form and with either sign.
// Strings and containers are judged by emptiness alone, which is why "0" is true.
TEST(ThinkingConventions, TruthinessCountsEveryZeroAsFalse) {
  const struct {
    JsonValue value;
    bool truthy;
  } cases[] = {{nullptr, false}, {false, false}, {true, true},  {0, false},   {0.0, false}, {-0.0, false},
               {0.5, true},      {1, true},      {"", false},   {"0", true},  {JsonValue::array(), false},
               {JsonValue::object(), false},     {{1}, true},   {{{"a", 1}}, true}};
  for (const auto& c : cases) EXPECT_EQ(kit::truthy(&c.value), c.truthy) << c.value.dump();
  // A null pointer is allowed and counts as false. This differs from the table's first row, where
  // the pointer is valid and points at a JSON null.
  EXPECT_FALSE(kit::truthy(nullptr));
}

TEST(ThinkingConventions, RequestErrors) {
  // Builds a server error in which only the reason code and the detail vary, so a different output
  // can come only from those two.
  const auto message = [](std::optional<std::string> reason, std::optional<std::string> detail) {
    return ZudevoError{ZudevoError::Message{
        .message = "server says no", .reason_code = std::move(reason), .detail = std::move(detail), .status = 400}};
  };
  const struct {
    ZudevoError error;
    std::string plain;
    // Expected from config_update_error_output, which differs from the plain text in one case: the
    // reason code is exactly "invalid_config_value" and a detail is present. Then "the detail"
    // replaces "server says no". Without a detail, with other capitals in the code, or with no
    // code at all, the message stays.
    std::string config;
  } cases[] = {
      {ZudevoError{ZudevoError::Transport{"connection refused"}},
       "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n",
       "tarn: tarnwick isn't running. Start it with 'journal up' and retry.\n"},
      {ZudevoError{ZudevoError::Timeout{"GET /x exceeded local zudevo timeout"}}, "The journal didn't answer in time.\n",
       "The journal didn't answer in time.\n"},
      {ZudevoError{ZudevoError::ReadResponse{200}}, "I couldn't read the journal response.\n",
       "I couldn't read the journal response.\n"},
      {ZudevoError{ZudevoError::UnreadableError{502}}, "The journal returned an unreadable error.\n",
       "The journal returned an unreadable error.\n"},
      {message("invalid_config_value", "the detail"), "server says no\n", "the detail\n"},
      {message("invalid_config_value", std::nullopt), "server says no\n", "server says no\n"},
      {message("Invalid_Config_Value", "the detail"), "server says no\n", "server says no\n"},
      {message(std::nullopt, "the detail"), "server says no\n", "server says no\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.describe());
    // Both mappings share the exit code 1 and leave standard output empty; for errors other than a
    // Message they also share the text.
    EXPECT_EQ(kit::not_running_error_output(c.error), (CommandOutput{"", c.plain, 1}));
    EXPECT_EQ(kit::config_update_error_output(c.error), (CommandOutput{"", c.config, 1}));
  }
}

// `local status` is `local readiness` under another name.
TEST(ThinkingLocal, StatusAndReadinessAreOneCommand) {
  // Each command sends one request, so two replies are needed. They are identical because C++
  // doesn't fix which of the two calls in the comparison below runs first.
  tarnwick_test_support::ScriptedTransport transport;
  transport.reply(200, R"({"ready": true})");
  transport.reply(200, R"({"ready": true})");
  // Both calls get this one invocation, including the record of local_status, and neither may
  // object to the unknown option.
  const CommandInvocation invocation{.argv = {"--ignored"},
                                     .record = &tarnwick_test_support::record_of(&commands::local_status),
                                     .transport = transport};
  EXPECT_EQ(commands::local_status(invocation), commands::local_readiness(invocation));
  ASSERT_EQ(transport.requests().size(), 2u);
  // Equal output alone could come from the identical replies, so the requested paths are compared
  // as well.
  EXPECT_EQ(transport.requests()[0].path, transport.requests()[1].path);
}

}  // namespace
