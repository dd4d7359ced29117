// Journal day counts, the port file, installed-package search, moved words and exit codes,
// tested on the functions themselves.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tarnwick_core_tarn/journal_days.h"
#include "tarnwick_core_tarn/journal_lookup.h"
#include "tarnwick_core_tarn/moved_words.h"
#include "tarnwick_core_tarn/print_outcome.h"
#include "tarnwick_core_tarn/project_root.h"

namespace tarnwick_core_tarn {
namespace {

// Covers a missing file, readable and unreadable contents, and a directory in the file's place;
// 5015 is the fallback in each failing case.
TEST(ReadZudevoPort, ParsesTheFileOrFallsBack) {
  tarnwick_test::TempDir dir;
  EXPECT_EQ(read_zudevo_port(dir.path()), 5015);
  const struct {
    std::string content;
    std::int64_t port;
  } cases[] = {
      {"5020", 5020},
      {"\u00a0 5020\u2003\n", 5020},  // Unicode white space trims too
      {"+5020", 5020},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 5015},
      {"50 20", 5015},
      {"0x10", 5015},
      {"", 5015},
      {"-", 5015},
  };
  // Each write replaces the previous content. A sign is accepted and the value is not checked
  // against the port range, so -1 comes back as it is. INT64_MAX still fits, one more overflows
  // and falls back; so do inner blanks, a hex prefix and a lone sign.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    dir.write("health/zudevo.port", c.content);
    EXPECT_EQ(read_zudevo_port(dir.path()), c.port);
  }
  // The file has to go first, since the directory takes the same name.
  std::filesystem::remove(dir / "health/zudevo.port");
  dir.mkdir("health/zudevo.port");  // a directory cannot be read as the file
  EXPECT_EQ(read_zudevo_port(dir.path()), 5015);
}

using DayCount = std::expected<std::optional<std::uint64_t>, int>;
// An expected that holds an empty optional: no count, but no error either. The other outcomes are
// a number and an errno value.
const DayCount kNoCount = DayCount(std::nullopt);
DayCount days(std::uint64_t n) { return DayCount(n); }

TEST(CountJournalDays, CountsDayDirectoriesOnly) {
  tarnwick_test::TempDir dir;
  EXPECT_EQ(count_journal_days(dir / "missing"), kNoCount);
  // An existing journal without a chronicle directory counts 0, while a missing journal gives no
  // count.
  EXPECT_EQ(count_journal_days(dir.path()), days(0));
  dir.mkdir("chronicle/20240101");
  dir.mkdir("chronicle/19991231");
  dir.mkdir("chronicle/2024010a");
  dir.write("chronicle/20240102", "");
  std::filesystem::create_directory_symlink(dir / "chronicle/20240101", dir / "chronicle/20240103");
  // Only 20240101 and 19991231 count. The name ending in a letter, the plain file and the symbolic
  // link to a day directory are left out.
  EXPECT_EQ(count_journal_days(dir.path()), days(2));
  EXPECT_EQ(count_journal_days(dir / "chronicle/20240102"), kNoCount);  // a file
  // A path that runs through a file is an error, unlike a path that is simply missing.
  EXPECT_EQ(count_journal_days(dir / "chronicle/20240102/x"), DayCount(std::unexpected(ENOTDIR)));
}

TEST(FindInstalledPackage, SmallestCanonicalCandidate) {
  tarnwick_test::TempDir dir;
  dir.mkdir("prefix/bin");
  EXPECT_EQ(find_installed_package(dir / "prefix/bin"), std::nullopt);
  dir.write("prefix/lib/python3/dist-packages/tarnwick/__init__.py", "");
  dir.write("prefix/lib/python3/site-packages/tarnwick/__init__.py", "");
  dir.write("prefix/libexec/python/site-packages/tarnwick/__init__.py", "");
  dir.write("prefix/share/python/site-packages/tarnwick/__init__.py", "");  // not under lib*
  // The temporary directory may itself be reached through a symbolic link, so the expected path is
  // resolved as well.
  const auto canonical = std::filesystem::canonical(dir.path());
  // The search starts from the bin directory and looks in its sibling lib* directories. Of the
  // three candidates this one sorts first: "lib" before "libexec", then "dist-packages" before
  // "site-packages". The result is the directory that holds the package, not the package itself.
  EXPECT_EQ(find_installed_package(dir / "prefix/bin"), canonical / "prefix/lib/python3/dist-packages");
  EXPECT_EQ(find_installed_package("/"), std::nullopt);
}

TEST(MovedWords, ExactWordsOnly) {
  for (const char* word : {"backfill-processing-records", "config", "zudevo", "identity", "warm", "vorn"}) {
    EXPECT_TRUE(is_moved_word(word)) << word;
  }
  // Other case, an added letter or a trailing blank is enough to miss: nothing is trimmed or
  // folded.
  for (const char* word : {"", "Config", "configs", "call", "check", "path", "warm "}) {
    EXPECT_FALSE(is_moved_word(word)) << word;
  }
}

TEST(ProcessExitCode, OutsideTheByteRangeIs75) {
  const struct {
    std::int32_t code;
    int exit;
  } cases[] = {{0, 0}, {1, 1}, {64, 64}, {255, 255}, {256, 75}, {300, 75}, {-1, 75}, {INT32_MIN, 75}};
  // A process exit status keeps only the low byte, so 256 passed on unchanged would read as 0, a
  // success, and 300 as 44.
  for (const auto& c : cases) EXPECT_EQ(process_exit_code(c.code), c.exit) << c.code;
}

TEST(JournalPathError, Texts) {
  EXPECT_EQ(describe(JournalPathError::HomeUnavailable), "home unavailable");
  EXPECT_EQ(describe(JournalPathError::ConfigDecode), "config decode failed");
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((ProjectRootError{.kind = ProjectRootError::Kind::CurrentExe, .error_number = ENOENT}.describe()),
            "native tarn project root resolution failed: could not inspect current executable: No such file or "
            "directory (os error 2)");
}

}  // namespace
}  // namespace tarnwick_core_tarn
