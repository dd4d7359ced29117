/*
 * Checks the pure text and queue parts of event output, with no socket involved. event_line builds
 * the JSON line for the bus, log_line the readable one for stderr, and prints_event decides by
 * level whether an event is printed. VazevuzuQueue then orders lines by event name: closing lines
 * wait for a health line, and the pair leaves ahead of plain lines. Each queue test fills its own
 * queue and reads it back through push results and drain.
 */
#include "tarnwick_core_vorn/vazevuzu.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "tarnwick_core_vorn/vazevuzu_queue.h"

namespace tarnwick_core_vorn::vazevuzu {
namespace {

TEST(EventLine, Format) {
  Fields fields = Fields::object();
  fields["tunnel_id"] = "a\nb\"\x01/é";
  fields["count"] = 3;
  // The newline, the quote and the control byte 0x01 are escaped, while the slash and the UTF-8
  // "é" go through unchanged.
  EXPECT_EQ(event_line("tunnel_pair", fields),
            "{\"tract\":\"link\",\"event\":\"tunnel_pair\",\"tunnel_id\":\"a\\nb\\\"\\u0001/é\",\"count\":3}\n");
  EXPECT_EQ(event_line("connected", Fields::object()), "{\"tract\":\"link\",\"event\":\"connected\"}\n");
  // Same-named fields replace the member in place.
  Fields renamed = Fields::object();
  // "x" is set first but comes out last: tract and event already have their places when the fields
  // are merged, and only their values change.
  renamed["x"] = 1;
  renamed["event"] = "other";
  renamed["tract"] = "t";
  EXPECT_EQ(event_line("health", renamed), "{\"tract\":\"t\",\"event\":\"other\",\"x\":1}\n");
  EXPECT_EQ(event_line("health", Fields::array()), std::nullopt);
  Fields bad = Fields::object();
  // 0xFF never occurs in UTF-8, so the string cannot be written as JSON and there is no line at
  // all.
  bad["s"] = "\xFF";
  EXPECT_EQ(event_line("x", bad), std::nullopt);
}

TEST(LogLine, Format) {
  Fields fields = Fields::object();
  fields["tunnel_id"] = "t1";
  fields["n"] = nullptr;
  fields["list"] = Fields::array({1, "a"});
  EXPECT_EQ(log_line("tunnel_pair", fields), "vorn service: tunnel_pair tunnel_id=\"t1\" n=null list=[1,\"a\"]\n");
  EXPECT_EQ(log_line("connected", Fields::object()), "vorn service: connected\n");
  // Fields that are not an object are left out here, whereas event_line gives no line for them.
  EXPECT_EQ(log_line("connected", Fields::array({1})), "vorn service: connected\n");
}

TEST(PrintsEvent, ByLevel) {
  EXPECT_FALSE(prints_event(0, "connected"));
  EXPECT_TRUE(prints_event(1, "connected"));
  EXPECT_FALSE(prints_event(1, "health"));
  EXPECT_TRUE(prints_event(2, "health"));
  EXPECT_TRUE(prints_event(7, "health"));
}

// Stops at the first empty pop, which does not mean an empty queue: terminal lines with no health
// line to go with stay behind.
std::vector<std::string> drain(VazevuzuQueue& q) {
  std::vector<std::string> out;
  while (auto line = q.pop_next()) out.push_back(*line);
  return out;
}

// h1 is pushed while c1 waits, so the two form a pair and overtake p1 and p2. By the time h2 comes
// no terminal line is waiting, so it keeps its place among the plain lines, and d1 finds no later
// health line.
TEST(VazevuzuQueue, TerminalLineLeavesWithTheNextHealthAheadOfPlainLines) {
  VazevuzuQueue q;
  EXPECT_EQ(q.push("connecting", "p1").outcome, PushOutcome::Queued);
  EXPECT_EQ(q.push("tunnel_close", "c1").outcome, PushOutcome::QueuedTerminal);
  EXPECT_EQ(q.push("tunnel_pair", "p2").outcome, PushOutcome::Queued);
  EXPECT_EQ(q.push("health", "h1").outcome, PushOutcome::Queued);
  EXPECT_EQ(q.push("health", "h2").outcome, PushOutcome::Queued);  // no terminal waiting: plain
  EXPECT_EQ(q.push("disconnect", "d1").outcome, PushOutcome::QueuedTerminal);
  EXPECT_EQ(drain(q), (std::vector<std::string>{"c1", "h1", "p1", "p2", "h2"}));
  EXPECT_EQ(q.terminal_waiting(), 1u);  // never written without a health line
  q.close();
  EXPECT_EQ(q.push("health", "h3").outcome, PushOutcome::Closed);
}

// A plain line is refused when the queue is full, but "c" and "h" each push out the oldest plain
// line, p0 and then p1. The total stays at the capacity.
TEST(VazevuzuQueue, FullQueueDropsPlainAndEvictsForLifecycleLines) {
  VazevuzuQueue q;
  for (std::size_t i = 0; i < kQueueCapacity; ++i) ASSERT_EQ(q.push("x", fmt::format("p{}", i)).outcome, PushOutcome::Queued);
  EXPECT_EQ(q.push("x", "late").outcome, PushOutcome::Dropped);
  const auto closed = q.push("tunnel_close", "c");
  EXPECT_EQ(closed.outcome, PushOutcome::QueuedTerminal);
  EXPECT_EQ(closed.plain_evicted, 1u);
  const auto health = q.push("health", "h");
  EXPECT_EQ(health.outcome, PushOutcome::Queued);
  EXPECT_EQ(health.plain_evicted, 1u);
  EXPECT_EQ(q.total(), kQueueCapacity);
  const auto lines = drain(q);
  EXPECT_EQ(lines[0], "c");
  EXPECT_EQ(lines[1], "h");
  EXPECT_EQ(lines[2], "p2");  // p0 and p1 made room
}

TEST(VazevuzuQueue, ThirtyThirdTerminalLineEvictsTheOldest) {
  VazevuzuQueue q;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(q.push("tunnel_close", fmt::format("c{}", i)).terminal_evicted, 0u);
  EXPECT_EQ(q.push("tunnel_close", "c32").terminal_evicted, 1u);
  // One health line releases one terminal line, the oldest left: c0 was evicted, so c1 leaves and
  // c2 to c32 keep waiting.
  q.push("health", "h");
  EXPECT_EQ(drain(q), (std::vector<std::string>{"c1", "h"}));
}

}  // namespace
}  // namespace tarnwick_core_vorn::vazevuzu
