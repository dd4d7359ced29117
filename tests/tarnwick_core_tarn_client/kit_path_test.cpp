/*
 * Checks how request paths are built from templates with {name} placeholders, first through
 * fill_path and then through route, which fills a generated record's template and adds its method.
 * Each value carries a rule that decides how it is escaped, so typed text stays inside its own
 * segment. Mismatches between a template and its values, and an invocation with no record, end the
 * process instead of returning an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/scripted_transport.h"
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/kit/path.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace {

using namespace tarnwick_core_tarn_client::kit;

struct FillCase {
  std::string value;
  // AsTyped also escapes the dots of a value that is exactly "." or "..", since URL resolution
  // would treat such a segment as a step; "..." is an ordinary name and passes unchanged.
  // PercentEncoded leaves ".." as it is.
  SegmentRule rule;
  std::string path;
};

// Typed values never leave their segment: no new segment, no query, no fragment, no climbing.
const FillCase kFill[] = {
    {"20240101", SegmentRule::AsTyped, "/app/x/20240101/end"},
    {"a/b", SegmentRule::AsTyped, "/app/x/a%2Fb/end"},
    {"../../etc", SegmentRule::AsTyped, "/app/x/..%2F..%2Fetc/end"},
    {"..", SegmentRule::AsTyped, "/app/x/%2E%2E/end"},
    {".", SegmentRule::AsTyped, "/app/x/%2E/end"},
    {"...", SegmentRule::AsTyped, "/app/x/.../end"},
    {"x?y=1#z", SegmentRule::AsTyped, "/app/x/x%3Fy%3D1%23z/end"},
    {"a b\r\nHost: evil", SegmentRule::AsTyped, "/app/x/a%20b%0D%0AHost%3A%20evil/end"},
    {"", SegmentRule::AsTyped, "/app/x//end"},
    {"a%2Fb", SegmentRule::AsTyped, "/app/x/a%252Fb/end"},
    // A value its command encodes itself keeps that rule, encoded once.
    {"a b", SegmentRule::PercentEncoded, "/app/x/a%20b/end"},
    {"..", SegmentRule::PercentEncoded, "/app/x/../end"},
};

TEST(FillPath, OneSegmentPerValue) {
  for (const FillCase& c : kFill) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(fill_path("/app/x/{day}/end", {{"day", c.value, c.rule}}), c.path);
  }
}

TEST(FillPath, SeveralPlaceholders) {
  // Values find their placeholder by name, so their order here need not follow the template.
  EXPECT_EQ(fill_path("/app/speakers/api/review-cli/{day}/{stream}/{segment_key}/{source}",
                      {{"source", "mic 1"}, {"day", "20240101"}, {"stream", "s"}, {"segment_key", "k/1"}}),
            "/app/speakers/api/review-cli/20240101/s/k%2F1/mic%201");
  EXPECT_EQ(fill_path("/api/health/summary", {}), "/api/health/summary");
}

// Both directions are fatal: a placeholder without a value, and a value without a placeholder. The
// pattern is matched against what the dying process writes to stderr.
TEST(FillPathDeathTest, TableMismatchesAreFatal) {
  EXPECT_DEATH(fill_path("/a/{day}", {}), "path placeholder has no value");
  EXPECT_DEATH(fill_path("/a", {{"day", "1"}}), "path value fills no placeholder");
}

}  // namespace

namespace {

// A record's route, filled: its method and the request path a handler sends, each value one
// segment by its rule.
TEST(RecordRoute, IsTheRecordsMethodAndFilledTemplate) {
  namespace handlers = tarnwick_core_tarn_client::handlers;
  // The slash in the span id becomes %2F, so the id still fills one segment.
  const Route get = route<handlers::activities::routes::get>({.day = "20240101", .span_id = "a/b"});
  EXPECT_EQ(get.method, tarnwick_core_tarn_client::ZudevoMethod::Get);
  EXPECT_EQ(get.path, "/app/activities/api/day/20240101/record/a%2Fb");
  // A field can carry its own rule next to the value; the plain string further down gives no rule
  // and has its space escaped.
  const Route close = route<handlers::ledger::routes::close>({.item_id = {"..", SegmentRule::PercentEncoded}});
  EXPECT_EQ(close.method, tarnwick_core_tarn_client::ZudevoMethod::Post);
  EXPECT_EQ(close.path, "/api/ledger/../close");
  EXPECT_EQ(route<handlers::ledger::routes::close>({.item_id = "7 8"}).path, "/api/ledger/7%208/close");
  EXPECT_EQ(route<handlers::ledger::routes::list>().path, "/api/ledger");
}

TEST(RecordRouteDeathTest, AnInvocationWithoutRecordIsFatal) {
  tarnwick_test_support::ScriptedTransport transport;
  // Only the transport is set, so record_of finds nothing to return.
  const tarnwick_core_tarn_client::CommandInvocation without_record{.transport = transport};
  EXPECT_DEATH(record_of(without_record), "command invocation carries no record");
}

}  // namespace
