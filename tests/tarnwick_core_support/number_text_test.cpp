/*
 * Checks that commas part the digits in threes from the right: 999 gets none, 4097 gets one, and
 * the largest 64-bit value gets six.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tarnwick_core_support/number_text.h"

namespace {

TEST(NumberText, GroupsThousands) {
  const struct {
    std::uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},         {999, "999"},           {4097, "4,097"},
      {16384, "16,384"}, {100000, "100,000"},    {1234567, "1,234,567"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick_core_support::group_thousands(c.n), c.text);
}

}  // namespace
