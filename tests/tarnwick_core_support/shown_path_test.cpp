/*
 * Checks that a path comes back as valid UTF-8: sound sequences pass unchanged, while a stray 0xFF
 * byte becomes U+FFFD and its neighbours stay.
 */
#include "tarnwick_core_support/shown_path.h"

#include <gtest/gtest.h>

namespace tarnwick_core_support {
namespace {

TEST(ShownPath, ValidBytesStayAndBrokenOnesBecomeReplacementCharacters) {
  EXPECT_EQ(shown_path("/home/me/journal/caf\xC3\xA9"), "/home/me/journal/caf\xC3\xA9");
  EXPECT_EQ(shown_path("/tmp/a\xFF" "b/c"), "/tmp/a\xEF\xBF\xBD" "b/c");
  EXPECT_EQ(shown_path(std::filesystem::path("dir") / "file"), "dir/file");
  EXPECT_EQ(shown_path({}), "");
}

}  // namespace
}  // namespace tarnwick_core_support
