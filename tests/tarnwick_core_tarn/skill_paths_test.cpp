// The path arithmetic of skills registration, on texts alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick_core_tarn/skills/skill_paths.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;
using tarnwick_core_tarn::skills::is_stale_product_link;
using tarnwick_core_tarn::skills::project_directory;
using tarnwick_core_tarn::skills::relative_link;

// Checks the path functions behind project installs with tables of inputs and expected texts. The
// link and staleness tables use paths that need not exist, because those results follow from the
// text alone. The project directory test does need a real tree, since the existing part of its
// answer has symbolic links resolved. Each failure prints the input of its row.
TEST(SkillPaths, RelativeLink) {
  struct Case {
    std::string from, to, link;
  };
  // From /r/proj/.claude/skills the target shares only /r, so three steps up are followed by
  // tarnwick/talent/tarn. Equal directories give ".", and doubled or trailing slashes don't count
  // as components. If either side is relative, no common root is known and the target comes back
  // unchanged.
  const std::vector<Case> cases = {
      {"/p/.claude/skills", "/r/tarnwick/talent/tarn", "../../../r/tarnwick/talent/tarn"},
      {"/r/proj/.claude/skills", "/r/tarnwick/talent/tarn", "../../../tarnwick/talent/tarn"},
      {"/r/tarnwick/talent", "/r/tarnwick/talent/tarn", "tarn"},
      {"/r/tarnwick/talent/tarn", "/r/tarnwick/talent", ".."},
      {"/a/b", "/a/b", "."},
      {"/a//b/", "/a/b/c", "c"},
      {"relative/skills", "/r/tarnwick/talent/tarn", "/r/tarnwick/talent/tarn"},
      {"/p/skills", "r/tarnwick", "r/tarnwick"},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_link(c.from, c.to).string(), c.link) << c.from << " -> " << c.to;
}

TEST(SkillPaths, StaleProductLink) {
  const std::vector<std::string> current = {"journal", "tarn"};
  const fs::path skills = "/p/.claude/skills";
  const fs::path talent = "/r/tarnwick/talent";
  struct Case {
    std::string text;
    bool stale;
  };
  // A link text is resolved from the skills directory: three steps up from /p/.claude/skills reach
  // /, giving /r/tarnwick/talent/retired. It is stale because its parent is the talent directory
  // and its name isn't in the current list. A bare "retired" resolves inside /p/.claude/skills
  // instead, and "talent/.." ends at /r/tarnwick.
  const std::vector<Case> cases = {
      {"../../../r/tarnwick/talent/retired", true},
      {"../../../r/tarnwick/talent/retired/", true},
      {"/r/tarnwick/talent/retired", true},
      {"../../../r/./tarnwick/x/../talent/retired", true},
      {"../../../r/tarnwick/talent/tarn", false},      // a current skill
      {"../../../r/tarnwick/talent/retired/x", false},  // not directly inside
      {"../../../r/tarnwick/talent", false},
      {"../../../r/tarnwick/talent/..", false},
      {"../../../elsewhere/retired", false},
      {"retired", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_stale_product_link(c.text, skills, talent, current), c.stale) << c.text;
}

TEST(SkillPaths, ProjectDirectory) {
  tarnwick_test::TempDir dir;
  // The temporary directory may itself be reached through a link; without the canonical form, the
  // expected texts could differ from the resolved results.
  const std::string root = fs::canonical(dir.path()).string();
  dir.mkdir("cwd/existing");
  fs::create_directory_symlink(root + "/cwd/existing", root + "/cwd/link");
  const fs::path home = root + "/home/someone";  // missing: made of its existing ancestor
  const fs::path cwd = root + "/cwd";
  struct Case {
    std::string option;
    std::string directory;
  };
  // An empty option means the working directory. The tilde stands for home only when alone or
  // followed by a slash, so ~user is an ordinary name below cwd.
  const std::vector<Case> cases = {
      {"", root + "/cwd"},
      {"~", root + "/home/someone"},
      {"~/", root + "/home/someone"},
      {"~/x/y", root + "/home/someone/x/y"},
      {"/", "/"},
      {"~user", root + "/cwd/~user"},
      {"existing", root + "/cwd/existing"},
      {"link/new/deeper", root + "/cwd/existing/new/deeper"},  // the existing part is made canonical
      {root + "/cwd/link", root + "/cwd/existing"},
      {"missing/../x", root + "/cwd/missing/../x"},            // missing components stay as given
  };
  for (const Case& c : cases) EXPECT_EQ(project_directory(c.option, home, cwd).string(), c.directory) << c.option;
}

}  // namespace
}  // namespace tarnwick_tarn_test
