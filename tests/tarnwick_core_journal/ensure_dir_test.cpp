/*
 * Checks that the journal directory is created with its missing parents, that repeating the call
 * is harmless, and that a failure is described with the caller's label, the path and the cause.
 */
#include "tarnwick_core_journal/ensure_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnwick_core_journal {
namespace {

// A failed stat counts as no directory; stat follows links, so a link to a directory would pass.
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(EnsureJournalDir, CreatesParentsAndAcceptsExisting) {
  tarnwick_test::TempDir dir;
  const std::string deep = dir / "a/b/c/journal";
  ASSERT_TRUE(ensure_journal_dir_with_label(deep, "cli").has_value());
  EXPECT_TRUE(is_directory(deep));
  EXPECT_TRUE(ensure_journal_dir_with_label(deep, "cli").has_value());
  EXPECT_TRUE(ensure_journal_dir_with_label(deep + "/", "cli").has_value());
}

// The path's place in the message stays blank, hence the two colons in a row.
TEST(EnsureJournalDir, EmptyPathFailsAtOnce) {
  const auto result = ensure_journal_dir_with_label("", "cli");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(describe(result.error()), "could not create journal directory (cli): : empty path");
}

TEST(EnsureJournalDir, ReportsTheCauseWithLabelAndPath) {
  tarnwick_test::TempDir dir;
  // A regular file in the parent's place makes creation fail with ENOTDIR, 20 on Linux, whatever
  // rights the test runs with.
  dir.write("file", "x");
  const auto result = ensure_journal_dir_with_label(dir / "file/journal", "env");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(describe(result.error()),
            "could not create journal directory (env): " + (dir / "file/journal") + ": Not a directory (os error 20)");
}

TEST(EnsureJournalDir, ShowsInvalidUtf8AsReplacement) {
  tarnwick_test::TempDir dir;
  dir.write("file", "x");
  const auto result = ensure_journal_dir_with_label(dir / "file/\xff", "config");
  ASSERT_FALSE(result.has_value());
  // The byte FF becomes U+FFFD, encoded as EF BF BD, so the message stays valid UTF-8.
  EXPECT_NE(describe(result.error()).find("file/\xEF\xBF\xBD: "), std::string::npos);
}

}  // namespace
}  // namespace tarnwick_core_journal
