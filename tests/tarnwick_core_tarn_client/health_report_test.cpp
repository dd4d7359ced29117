// The trust report's text forms: the segment-backlog line and the shapes a report needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/health/health_report.h"
#include "support/handler_record.h"

namespace {

using namespace tarnwick_core_tarn_client;
namespace health_report = tarnwick_core_tarn_client::handlers::health_report;
using tarnwick_test_support::ScriptedTransport;

// Builds the smallest reply the report accepts, around the backlog under test; MalformedShapes
// shows that taking a member away gets it refused. The empty lists are spelled as
// JsonValue::array() because empty braces would not make a list.
JsonValue minimal(JsonValue backlog) {
  return JsonValue{
      {"range", {"a", "b"}},
      {"capture_health", {{"facets_with_recent_capture", JsonValue::array()}, {"facets_silent_24h", JsonValue::array()}}},
      {"synthesis_health", {{"segment_backlog", backlog}}},
      {"notes", JsonValue::array()},
  };
}

// The lines between the Synthesis values and "Consumer Signals".
std::vector<std::string> backlog_lines(const JsonValue& reply) {
  const auto lines = health_report::render_summary(reply);
  EXPECT_TRUE(lines.has_value());
  // EXPECT_TRUE records a failure but goes on, and the fatal ASSERT forms cannot be used in a
  // function that returns a value. This return keeps an empty result from being dereferenced.
  if (!lines) return {};
  // The last Synthesis value marks the start of the slice. It shows a dash because the minimal
  // reply has no such member, so the marker text depends on what minimal() leaves out.
  const auto first = std::find(lines->begin(), lines->end(), "  indexer_last_rebuild_at: —");
  const auto last = std::find(lines->begin(), lines->end(), "Consumer Signals");
  EXPECT_NE(first, lines->end());
  return std::vector<std::string>(first + 1, last);
}

// The line depends on the segment count and on whether there are errors. Segments alone give the
// plain sentence, segments with errors give "at least" and "(status incomplete)", and errors with
// 0 segments give "unavailable". Without errors a count of 0 or -1 gives no line, whatever the
// days say. An empty list or false counts as no errors. Singular and plural are chosen separately
// for segments and days, so "1 segment across 0 days" is right.
TEST(HealthReport, BacklogLine) {
  struct Case {
    JsonValue backlog;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{{"not_thought", 1}, {"days_with_backlog", 1}, {"errors", JsonValue::array()}},
       {"  1 segment across 1 day awaiting thinking"}},
      {{{"not_thought", 5}, {"days_with_backlog", 2}}, {"  5 segments across 2 days awaiting thinking"}},
      {{{"not_thought", 0}, {"days_with_backlog", 0}, {"errors", {"x"}}}, {"  Segment analysis status unavailable"}},
      {{{"not_thought", 0}, {"days_with_backlog", 3}}, {}},
      {{{"not_thought", -1}, {"days_with_backlog", 3}, {"errors", 0}}, {}},
      {{{"not_thought", 0}, {"days_with_backlog", 0}, {"errors", false}}, {}},
      {{{"not_thought", 1}, {"days_with_backlog", 0}, {"errors", 0.0}},
       {"  at least 1 segment across 0 days awaiting thinking (status incomplete)"}},
      {{{"not_thought", 2}, {"days_with_backlog", -1}, {"errors", "e"}},
       {"  at least 2 segments across -1 days awaiting thinking (status incomplete)"}},
      {{{"not_thought", 1}, {"days_with_backlog", 1}, {"errors", {{"k", 1}}}},
       {"  at least 1 segment across 1 day awaiting thinking (status incomplete)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backlog.dump());
    EXPECT_EQ(backlog_lines(minimal(c.backlog)), c.lines);
  }
}

TEST(HealthReport, MalformedShapes) {
  const JsonValue good = minimal({{"not_thought", 0}, {"days_with_backlog", 0}});
  // The unchanged reply has to pass first; otherwise the refusals below would prove nothing about
  // the single change made in each copy.
  ASSERT_TRUE(health_report::render_full(good).has_value());
  std::vector<JsonValue> broken;
  // Each of these six members is broken twice, once by a wrong type and once by removal. With the
  // five replies added after the loop that makes 17 malformed replies.
  for (const char* pointer : {"/range", "/notes", "/capture_health/facets_silent_24h",
                              "/capture_health/facets_with_recent_capture",
                              "/synthesis_health/segment_backlog/not_thought",
                              "/synthesis_health/segment_backlog/days_with_backlog"}) {
    JsonValue changed = good;
    changed[JsonValue::json_pointer(pointer)] = "1";
    broken.push_back(changed);
    JsonValue removed = good;
    // The parent pointer leads to the object that holds the member and back() gives the member's
    // key. For "/synthesis_health/segment_backlog/not_thought" this erases not_thought from
    // segment_backlog, so the member is really absent, not null.
    removed[JsonValue::json_pointer(pointer).parent_pointer()].erase(JsonValue::json_pointer(pointer).back());
    broken.push_back(removed);
  }
  // The range needs both its ends; a list with only one is refused.
  JsonValue short_range = good;
  short_range["range"] = {"a"};
  broken.push_back(short_range);
  // A count must be an integer by type: 1.0 is refused although its value is whole. It also keeps
  // its decimal point in dump(), so it is still a fraction type when the command parses the reply.
  JsonValue float_count = good;
  float_count["synthesis_health"]["segment_backlog"]["not_thought"] = 1.0;
  broken.push_back(float_count);
  // This is the largest unsigned 64-bit number, too large for a signed one, so it is an integer
  // and still not a usable count.
  JsonValue huge_count = good;
  huge_count["synthesis_health"]["segment_backlog"]["days_with_backlog"] = 18446744073709551615ull;
  broken.push_back(huge_count);
  broken.push_back(JsonValue::array());
  broken.push_back(nullptr);
  for (const JsonValue& reply : broken) {
    SCOPED_TRACE(reply.dump());
    EXPECT_FALSE(health_report::render_summary(reply).has_value());
    EXPECT_FALSE(health_report::render_full(reply).has_value());
    // The same reply also goes through the whole command as text, to show that a refusal by the
    // renderer ends as an error line with exit code 1 and no partial report.
    ScriptedTransport transport;
    transport.reply(200, reply.dump());
    CommandInvocation invocation{.record = &tarnwick_test_support::record_of(&handlers::health::summary), .transport = transport};
    EXPECT_EQ(handlers::health::summary(invocation),
              (CommandOutput{"", "I couldn't read the journal response.\n", 1}));
  }
}

// Text items are joined without quotes, null and true are written None and True, and a nested list
// is written as JSON. An empty list gives empty text.
TEST(HealthReport, ListText) {
  EXPECT_EQ(health_report::list_text(JsonValue::array()), "");
  EXPECT_EQ(health_report::list_text(JsonValue::parse(R"(["a", 1, null, true, [2]])")), "a, 1, None, True, [2]");
}

}  // namespace
