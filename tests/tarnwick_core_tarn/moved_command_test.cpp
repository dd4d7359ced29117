// The moved-command notices end to end: stderr only, exit 2, nothing sent.
#include <gtest/gtest.h>

#include "journal_call.h"

namespace tarnwick_tarn_test {
namespace {

TEST(MovedCommand, NoticesIgnoreTheirWords) {
  JournalCall call;
  EXPECT_EQ(call.call({"identity", "--yes"}), failed("Moved to `journal identity` — run that instead.\n", 2));
  EXPECT_EQ(call.call({"navigate", "a", "b", "c"}), failed("Moved to `journal navigate` — run that instead.\n", 2));
  EXPECT_EQ(call.call({"navigate"}), failed("Moved to `journal navigate` — run that instead.\n", 2));
  EXPECT_TRUE(call.requests().empty());
}

}  // namespace
}  // namespace tarnwick_tarn_test
