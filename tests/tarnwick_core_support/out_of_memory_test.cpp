#include "tarnwick_core_support/out_of_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

namespace {

using tarnwick_core_support::out_of_memory::end_on_bad_alloc;

[[noreturn]] void throw_one(bool bad_alloc) {
  if (bad_alloc) throw std::bad_alloc();
  throw std::runtime_error("other");
}

// Throws through a frame that may not throw: the process ends at once, as it would from a
// destructor.
void throw_in_noexcept(bool bad_alloc) noexcept { throw_one(bad_alloc); }

// A failed allocation that nothing catches, where the process could not go on, ends it with the
// message and code 1 rather than a signal: in a frame that may not throw, on another thread.
TEST(OutOfMemoryDeathTest, AnUncaughtFailedAllocationEndsTheProcessWithAMessage) {
  EXPECT_EXIT(
      {
        end_on_bad_alloc();
        throw_in_noexcept(true);
      },
      testing::ExitedWithCode(1), "^not enough memory\n$");
  EXPECT_EXIT(
      {
        end_on_bad_alloc();
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      testing::ExitedWithCode(1), "^not enough memory\n$");
  // Any other exception still ends the process as it did.
  EXPECT_DEATH(
      {
        end_on_bad_alloc();
        throw_in_noexcept(false);
      },
      "other");
}

}  // namespace
