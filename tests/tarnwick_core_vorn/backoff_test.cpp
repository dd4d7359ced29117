/*
 * Checks how `next_backoff` turns a stored delay and a jitter value into the sleep to use now and
 * the delay to store for the next attempt.
 */
#include "tarnwick_core_vorn/backoff.h"

#include <gtest/gtest.h>

namespace tarnwick_core_vorn::backoff {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

struct BackoffCase {
  nanoseconds stored;
  double jitter;
  BackoffStep expected;
};

// A stored zero counts as a base of one second. The sleep is the base times 0.75 + jitter / 2, so
// 60 s sleeps 45 s at jitter 0 and just under 75 s near 1. The stored delay doubles up to 60 s,
// which caps 32 s at 60 and not 64.
const BackoffCase kCases[] = {
    {nanoseconds(0), 0.0, {nanoseconds(750'000'000), seconds(2)}},
    {nanoseconds(0), 0.5, {seconds(1), seconds(2)}},

    {seconds(2), 0.0, {nanoseconds(1'500'000'000), seconds(4)}},
    {seconds(32), 0.5, {seconds(32), seconds(60)}},
    {seconds(60), 0.0, {seconds(45), seconds(60)}},
    {seconds(60), 0.999999999, {nanoseconds(74'999'999'970), seconds(60)}},
    {nanoseconds(1), 0.0, {nanoseconds(1), nanoseconds(2)}},  // 0.75 rounds to 1
};

TEST(NextBackoff, Edges) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.stored.count() << " " << c.jitter);
    EXPECT_EQ(next_backoff(c.stored, c.jitter), c.expected);
  }
}

TEST(NextBackoff, SequenceDoublesToSixtySeconds) {
  nanoseconds stored{0};
  const long expected_bases[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (const long base : expected_bases) {
    const auto step = next_backoff(stored, 0.5);
    EXPECT_EQ(step.sleep, seconds(base));
    stored = step.next_delay;
  }
}

}  // namespace
}  // namespace tarnwick_core_vorn::backoff
