// Work done ahead on worker threads comes back in list order, never more than the window
// ahead of the consumer, and a failure reaches the consumer.
#include "tarnwick_core_indexer_store/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace tarnwick_core_indexer_store::scan {
namespace {

TEST(ReadAhead, ResultsComeInListOrderWithinTheWindow) {
  struct Case {
    std::size_t count, workers, window;
  };
  for (const Case c : {Case{0, 3, 4}, Case{1, 3, 4}, Case{200, 1, 1}, Case{200, 4, 8}, Case{50, 8, 64}}) {
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> ran_too_far{false};
    ReadAhead<std::string> ahead(c.count, c.workers, c.window, [&](std::size_t item, std::size_t worker) {
      // `taken` is counted just after each take returns, so it may lag the consumer by one.
      if (item > taken.load() + c.window) ran_too_far = true;
      EXPECT_LT(worker, c.workers);
      return std::to_string(item);
    });
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(ahead.take(), std::to_string(i)) << c.count << " items, " << c.workers << " workers";
      taken = i + 1;
    }
    EXPECT_FALSE(ran_too_far) << c.count << " items, window " << c.window;
  }
}

TEST(ReadAhead, AFailureIsThrownToTheConsumerAtItsItem) {
  ReadAhead<int> ahead(10, 3, 4, [](std::size_t item, std::size_t) -> int {
    if (item == 2) throw std::runtime_error("item 2 failed");
    return static_cast<int>(item);
  });
  EXPECT_EQ(ahead.take(), 0);
  EXPECT_EQ(ahead.take(), 1);
  EXPECT_THROW(ahead.take(), std::runtime_error);
  EXPECT_EQ(ahead.take(), 3);
  // The rest is left untaken: the destructor stops the workers.
}

}  // namespace
}  // namespace tarnwick_core_indexer_store::scan
