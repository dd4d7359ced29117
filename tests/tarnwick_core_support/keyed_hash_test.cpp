#include "tarnwick_core_support/keyed_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "support/colliding_names.h"

namespace {

using tarnwick_core_support::keyed_hash::hash_text;

TEST(KeyedHash, TheSameTextHashesAlike) {
  for (const std::string_view text : {"", "a", "member", "0123456789abcdefX"}) {
    EXPECT_EQ(hash_text(text), hash_text(std::string(text)));
  }
  EXPECT_NE(hash_text("a"), hash_text("b"));
  EXPECT_NE(hash_text(""), hash_text(std::string_view("\0", 1)));
}

// Names built to share one value of the library's fixed hash keep apart under the keyed one.
TEST(KeyedHash, NamesThatShareTheLibrarysHashDoNotShareThisOne) {
  const auto names = tarnwick_test::colliding_names(10);
  ASSERT_EQ(names.size(), 1024u);
  std::set<std::size_t> library;
  std::set<std::size_t> keyed;
  for (const std::string& name : names) {
    library.insert(std::hash<std::string_view>{}(name));
    keyed.insert(hash_text(name));
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1024u);
  EXPECT_EQ(library.size(), 1u);  // the names collide as built
  EXPECT_EQ(keyed.size(), 1024u);
}

}  // namespace
