/*
 * Walks every position of a six-byte text, its end included, and checks whether a character starts
 * or ends there and which boundary at or before it is nearest: position 5, inside the last
 * character, floors to 3.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarnwick_core_support/utf8.h"

namespace {

using tarnwick_core_support::utf8::floor_char_boundary;
using tarnwick_core_support::utf8::is_char_boundary;

TEST(Utf8, CharBoundaries) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac";  // "a", "é" (2 bytes), "€" (3 bytes)
  const bool boundaries[] = {true, true, false, true, false, false, true};
  for (std::size_t pos = 0; pos <= text.size(); ++pos) EXPECT_EQ(is_char_boundary(text, pos), boundaries[pos]) << pos;
  const std::size_t floors[] = {0, 1, 1, 3, 3, 3, 6};
  for (std::size_t pos = 0; pos <= text.size(); ++pos) EXPECT_EQ(floor_char_boundary(text, pos), floors[pos]) << pos;
}

}  // namespace
