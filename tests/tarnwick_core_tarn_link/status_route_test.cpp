// The gateway's status document: which requests it answers, and its fields through a run of
// dials, the bridge's flags and a clock that moves back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "tarnwick_core_tarn_link/status_route.h"

namespace tarnwick_core_tarn_link::status_route {
namespace {

using status_tracker::StatusTracker;
using vorn_transport::journal_bridge::JournalBridgeStatus;

// The tracker reads this clock through a shared pointer while the tests set `now` by hand, so
// every time in the expected bodies is an exact number. The starting value of 1000.0 is where the
// first `last_connected_at` comes from.
class SetClock final : public status_tracker::StatusClock {
 public:
  double now_unix_seconds() const override { return now.load(); }
  std::atomic<double> now{1000.0};
};

vorn_core::bridge::RequestHead head(std::string target, std::string method = "GET") {
  return vorn_core::bridge::RequestHead{.method = std::move(method), .target = std::move(target), .headers = {}};
}

// `request_seen` is true in every status built here, so the rows differ just in the carrier flag,
// the listener flag and the active count.
JournalBridgeStatus bridge(bool carrier_up, bool listener_active, std::uint64_t active = 0) {
  return JournalBridgeStatus{
      .active_requests = active, .listener_active = listener_active, .request_seen = true, .carrier_up = carrier_up};
}

// All rows share one tracker and one clock, so each starts from the state the row before left
// behind. Moving or removing a row changes what the later bodies must contain.
TEST(StatusRoute, Documents) {
  auto clock = std::make_shared<SetClock>();
  StatusTracker tracker(clock);
  struct Case {
    const char* name;
    std::function<void()> before;  // what happens to the tracker and clock first
    JournalBridgeStatus status;
    std::string body;
  };
  // State and health are separate readings of the two flags. Carrier up gives "connected" even
  // when the listener is gone, but "healthy" needs both. With the carrier down, an active listener
  // gives "disconnected" and an inactive one "closed". In the last row the clock is infinite, so
  // the age becomes null while the stored times stay as they were.
  const Case cases[] = {
      {"fresh", [] {}, bridge(false, true),
       R"({"active_requests":0,"connected_age_seconds":null,"health":"unhealthy","last_connected_at":null,)"
       R"("last_failure":null,"manager_alive":true,"next_retry_at":null,"reconnect_count":0,"state":"disconnected"})"},
      {"connected",
       [&] {
         // The success is stamped at 1000.0 before the clock moves to 1002.5, which gives the age
         // of 2.5. The next row changes nothing and still expects that age.
         tracker.record_success();
         clock->now = 1002.5;
       },
       bridge(true, true, 3),
       R"({"active_requests":3,"connected_age_seconds":2.5,"health":"healthy","last_connected_at":1000.0,)"
       R"("last_failure":null,"manager_alive":true,"next_retry_at":null,"reconnect_count":0,"state":"connected"})"},
      {"connected, listener gone", [] {}, bridge(true, false),
       R"({"active_requests":0,"connected_age_seconds":2.5,"health":"unhealthy","last_connected_at":1000.0,)"
       R"("last_failure":null,"manager_alive":false,"next_retry_at":null,"reconnect_count":0,"state":"connected"})"},
      {"a failure after the connection, carrier down",
       [&] {
         // The clock must move before the failure is recorded, because `at` takes the current
         // time. The failure raises `reconnect_count` to 1 and leaves `last_connected_at` at
         // 1000.0, while the age turns null because the carrier is down.
         clock->now = 1010.25;
         tracker.record_failure("no-endpoint", "no journal endpoint is available");
       },
       bridge(false, true),
       R"({"active_requests":0,"connected_age_seconds":null,"health":"unhealthy","last_connected_at":1000.0,)"
       R"("last_failure":{"at":1010.25,"detail":"no journal endpoint is available","reason":"no-endpoint"},)"
       R"("manager_alive":true,"next_retry_at":null,"reconnect_count":1,"state":"disconnected"})"},
      {"closed", [] {}, bridge(false, false),
       R"({"active_requests":0,"connected_age_seconds":null,"health":"unhealthy","last_connected_at":1000.0,)"
       R"("last_failure":{"at":1010.25,"detail":"no journal endpoint is available","reason":"no-endpoint"},)"
       R"("manager_alive":false,"next_retry_at":null,"reconnect_count":1,"state":"closed"})"},
      {"clock set back",
       [&] {
         // A success at 1020.0 read at 900.0 would give an age of -120, and the document shows 0.0
         // instead. The success clears neither the last failure nor the reconnect count.
         clock->now = 1020.0;
         tracker.record_success();
         clock->now = 900.0;
       },
       bridge(true, true),
       R"({"active_requests":0,"connected_age_seconds":0.0,"health":"healthy","last_connected_at":1020.0,)"
       R"("last_failure":{"at":1010.25,"detail":"no journal endpoint is available","reason":"no-endpoint"},)"
       R"("manager_alive":true,"next_retry_at":null,"reconnect_count":1,"state":"connected"})"},
      {"clock not finite",
       [&] { clock->now = std::numeric_limits<double>::infinity(); },
       bridge(true, true),
       R"({"active_requests":0,"connected_age_seconds":null,"health":"healthy","last_connected_at":1020.0,)"
       R"("last_failure":{"at":1010.25,"detail":"no journal endpoint is available","reason":"no-endpoint"},)"
       R"("manager_alive":true,"next_retry_at":null,"reconnect_count":1,"state":"connected"})"},
  };
  for (const auto& c : cases) {
    c.before();
    const auto answer = status_route(head("/_tarnwick/link/status"), c.status, tracker);
    // The assertion ends the whole test here, since the lines below dereference the optional and
    // the later rows depend on this one.
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    EXPECT_EQ(answer->content_type, "application/json") << c.name;
    EXPECT_EQ(answer->body, c.body) << c.name;
  }
}

// A query, even an empty one, is ignored when the path is matched, and POST is answered like GET.
// A trailing slash, a change of case, a fragment or a doubled leading slash makes it another path,
// which yields an empty optional.
TEST(StatusRoute, AnswersOnlyItsExactPath) {
  StatusTracker tracker(std::make_shared<SetClock>());
  struct Case {
    std::string target;
    std::string method;
    bool answered;
  };
  const Case cases[] = {
      {"/_tarnwick/link/status", "GET", true},
      {"/_tarnwick/link/status?verbose=1", "GET", true},
      {"/_tarnwick/link/status?", "GET", true},
      {"/_tarnwick/link/status", "POST", true},
      {"/_tarnwick/link/status/", "GET", false},
      {"/_tarnwick/link/Status", "GET", false},
      {"/_TARNWICK/link/status", "GET", false},
      {"/_tarnwick/link/statu", "GET", false},
      {"/_tarnwick/link/status#x", "GET", false},
      {"//_tarnwick/link/status", "GET", false},
      {"/", "GET", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_route(head(c.target, c.method), bridge(false, true), tracker).has_value(), c.answered)
        << c.target;
  }
}

TEST(StatusRoute, HookHoldsTheTracker) {
  auto tracker = std::make_shared<StatusTracker>(std::make_shared<SetClock>());
  const auto hook = status_route_hook(tracker);
  // The failure is recorded after the hook was made, so a count of 1 in the body shows that the
  // hook reads the live tracker and not a snapshot.
  tracker->record_failure("io", "link carrier failed");
  const auto answer = hook(head("/_tarnwick/link/status"), bridge(false, true));
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->body.find(R"("reconnect_count":1)"), std::string::npos);
  EXPECT_FALSE(hook(head("/api/x"), bridge(false, true)).has_value());
}

}  // namespace
}  // namespace tarnwick_core_tarn_link::status_route
