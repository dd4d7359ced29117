// The file work of skills registration: atomic writes, file lists and link-safe removal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick_core_tarn/skills/skill_files.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;
namespace skills = tarnwick_core_tarn::skills;

// Runs the file operations of skill registration against real temporary directories. Each test
// builds a small tree, calls a single operation and then checks both the returned value or errno
// code and what is left on disk. Failures come back as errno numbers, so the expectations name
// constants such as ENOENT. The helper sorts the names it collects because directory iteration has
// no defined order; comparing the whole list also exposes any file left behind.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(SkillFiles, AtomicWriteIsPrivateWhateverTheUmaskAndLeavesNoTemporaryFile) {
  tarnwick_test::TempDir dir;
  // This mask turns a requested 0600 into 0400 (0600 & ~0277), so the mode check below fails if
  // the write relies on the creation mode alone. The umask belongs to the whole process, so it is
  // restored before the first assertion can leave the test.
  const mode_t previous = ::umask(0277);
  const auto written = skills::write_file_atomically(dir / "SKILL.md", "content\n");
  ::umask(previous);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(tarnwick_test::read_file(dir / "SKILL.md"), "content\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "SKILL.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The rename cannot replace a directory: the failure is reported and the temporary file goes.
  dir.write("busy/inside", "");
  const auto refused = skills::write_file_atomically(dir / "busy", "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error() == EISDIR || refused.error() == ENOTEMPTY) << refused.error();
  // Uppercase sorts before lowercase in byte order, hence SKILL.md first.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"SKILL.md", "busy"}));
}

TEST(SkillFiles, FileListFollowsLinksToFilesOnly) {
  tarnwick_test::TempDir dir;
  dir.write("skill/SKILL.md", "");
  dir.write("skill/b/nested.md", "");
  dir.write("elsewhere/inside.md", "");
  fs::create_symlink(dir / "skill/SKILL.md", dir / "skill/a-link.md");
  fs::create_directory_symlink(dir / "elsewhere", dir / "skill/linked-dir");
  fs::create_symlink(dir / "nowhere", dir / "skill/dangling");
  const auto files = skills::file_list(dir / "skill");
  ASSERT_TRUE(files.has_value());
  // Paths are relative to the listed directory and sorted. The link to a file appears under its
  // own name, while linked-dir/inside.md and the dangling link are left out without causing an
  // error.
  EXPECT_EQ(*files, (std::vector<fs::path>{"SKILL.md", "a-link.md", "b/nested.md"}));

  EXPECT_EQ(skills::file_list(dir / "missing").error(), ENOENT);
}

TEST(SkillFiles, RemoveTreeNeverFollowsLinks) {
  tarnwick_test::TempDir dir;
  dir.write("keep/file.md", "kept\n");
  dir.write("tree/a/b/file.md", "");
  fs::create_directory_symlink(dir / "keep", dir / "tree/a/to-keep");
  fs::create_symlink(dir / "keep/file.md", dir / "tree/file-link");
  ASSERT_TRUE(skills::remove_tree(dir / "tree").has_value());
  // symlink_status looks at the path itself, so even a dangling link left here would count as
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(tarnwick_test::read_file(dir / "keep/file.md"), "kept\n");

  // A link given as the tree itself is refused, not followed.
  fs::create_directory_symlink(dir / "keep", dir / "link");
  const auto refused = skills::remove_tree(dir / "link");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error() == ENOTDIR || refused.error() == ELOOP) << refused.error();
  EXPECT_EQ(tarnwick_test::read_file(dir / "keep/file.md"), "kept\n");
}

}  // namespace
}  // namespace tarnwick_tarn_test
