// `tarn skills`: a copy of the executable in a fake installation prefix whose package holds the
// skills, a temporary home and a project directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;

// Runs `tarn skills` as a child process and compares its standard output, error output and exit
// code exactly, then inspects the resulting files. SkillsLayout builds the package, home and
// project that a run sees, and its skills method starts the command there. Installing into the
// home copies the umbrella skill for each agent, while installing into a project creates relative
// links to the package's skills. Within a test the commands build on each other, so an expectation
// often depends on what the previous command left on disk.
constexpr std::string_view kUsage = "Usage: tarn skills <install|uninstall|list> [args...]\n";
constexpr std::string_view kNoAgentNote =
    "no AI coding agent config directories found — skipping skill registration\n";
// From a project's `.claude/skills` or `.agents/skills` to the package's skills.
constexpr std::string_view kToTalent = "../../../prefix/lib/python3.11/site-packages/tarnwick/talent";

// The members are initialized in declaration order and each path is built from earlier ones, so
// the order must stay: dir before root, root before site, site before talent. The root is
// canonical so that expected messages and link texts match resolved paths.
struct SkillsLayout {
  tarnwick_test::TempDir dir;
  std::string root = fs::canonical(dir.path()).string();
  std::string home = root + "/home";
  std::string project = root + "/project";
  std::string site = root + "/prefix/lib/python3.11/site-packages";
  std::string talent = site + "/tarnwick/talent";
  std::string tarn = place_executable(root + "/prefix/bin");

  // The tarn skill has a nested file, so a copy must recreate subdirectories as well. The journal
  // skill shows up in project mode only; the home listings contain just tarn.
  SkillsLayout() {
    fs::create_directories(home);
    fs::create_directories(project);
    dir.write("prefix/lib/python3.11/site-packages/tarnwick/__init__.py", "");
    write_skill_file("tarn/SKILL.md", "umbrella skill\n");
    write_skill_file("tarn/references/commands.md", "every command\n");
    write_skill_file("journal/SKILL.md", "journal skill\n");
  }

  void write_skill_file(const std::string& relative, const std::string& content) const {
    dir.write("prefix/lib/python3.11/site-packages/tarnwick/talent/" + relative, content);
  }

  // HOME points into the temporary tree, which keeps the runs away from the real home of whoever
  // starts the tests. An empty cwd selects the project directory, so `--project` without a value
  // refers to layout.project.
  tarnwick_test::ProcessResult skills(std::vector<std::string> words, const std::string& cwd = "") const {
    words.insert(words.begin(), "skills");
    return run_copy(tarn, std::move(words), {{"HOME", home}}, cwd.empty() ? project : cwd);
  }
};

// The texts must match completely, so an empty `err` asserts that nothing was written there. The
// checks don't stop at the first mismatch, and one failure shows all three differences.
void expect_outcome(const tarnwick_test::ProcessResult& r, std::string_view out, std::string_view err, int code) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exit_code, code);
}

std::string file_text(const std::string& path) { return tarnwick_test::read_file(path); }

// Every regular file below `directory` has mode 0600 and no temporary file is left.
void expect_private_files_only(const std::string& directory) {
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp_")) << entry.path();
    // is_regular_file follows links, so a link to a file would pass that test alone; the second
    // condition leaves it out, as stat would report the mode of its target.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    struct stat info {};
    // A fatal assertion in a helper returns from the helper only, and the calling test goes on.
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
  }
}

TEST(TarnSkills, ParseErrorsAndHelp) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // `--agent` at the end has no value, while `--agent=` has an empty one, which is then rejected
  // as an unsupported name; that message ends in a space. A word starting with a dash is not taken
  // as the value of `--project`, so -x is reported as an argument in its own right.
  const std::vector<Case> cases = {
      {{}, "missing subcommand"},
      {{"frobnicate"}, "unknown subcommand frobnicate"},
      {{"list", "--agent", "claude"}, "unrecognized argument --agent"},
      {{"list", "extra"}, "unrecognized argument extra"},
      {{"install", "--help"}, "unrecognized argument --help"},
      {{"install", "--agent"}, "--agent requires a value"},
      {{"install", "--agent", "vim"}, "unsupported --agent vim"},
      {{"uninstall", "--agent=vim"}, "unsupported --agent vim"},
      {{"install", "--agent="}, "unsupported --agent "},
      {{"install", "--project", "-x"}, "unrecognized argument -x"},
      {{"install", "--projects"}, "unrecognized argument --projects"},
      {{"uninstall", "--project=", "stray"}, "unrecognized argument stray"},
  };
  TarnHome home;
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "skills");
    SCOPED_TRACE(fmt::format("{}", fmt::join(words, " ")));
    // Parse errors print the usage line and the message to the error output and exit with 2,
    // unlike the failures with exit code 1 in later tests.
    expect_outcome(home.tarn(words), "", fmt::format("{}tarn skills: error: {}\n", kUsage, c.message), 2);
  }
  // Requested help goes to standard output with exit code 0, whereas `install --help` in the table
  // above is a parse error.
  for (const char* help : {"-h", "--help"}) expect_outcome(home.tarn({"skills", help}), kUsage, "", 0);
  // Only the first word asks for help, and "skills" is reached after a leading verbose word.
  expect_outcome(home.tarn({"-v", "skills", "--help"}), kUsage, "", 0);
}

TEST(TarnSkills, InstallationProblems) {
  {  // no payload root: neither a package nor a checkout around the executable
    TarnHome home;
    const std::string tarn = place_executable(fs::canonical(home.dir.path()).string() + "/bare/bin");
    // The message names the executable from which the search started, and the exit code differs
    // from both the parse errors and the missing skills below.
    expect_outcome(run_copy(tarn, {"skills", "list"}, {{"HOME", home.home}}), "",
                   fmt::format("tarn: native skills payload root is unavailable: native tarn project root resolution "
                               "failed: could not locate source checkout or installed tarnwick package from {}. "
                               "Reinstall tarnwick and tarnwick-core.\n",
                               tarn),
                   78);
  }
  {  // skills missing from the package
    SkillsLayout layout;
    // Only the file goes and the tarn directory stays, so this shows that a skill directory
    // without its SKILL.md is not enough.
    fs::remove(layout.talent + "/tarn/SKILL.md");
    const std::string umbrella = fmt::format(
        "error: expected bundled umbrella skill at tarnwick/talent/tarn/SKILL.md ({}/tarn/SKILL.md)\n", layout.talent);
    expect_outcome(layout.skills({"list"}), "", umbrella, 1);
    expect_outcome(layout.skills({"install"}), "", umbrella, 1);
    // The same missing file is worded differently in project mode, where the message names a
    // project skill instead of the umbrella skill.
    expect_outcome(layout.skills({"list", "--project"}), "",
                   fmt::format("error: expected project skill at {}/tarn/SKILL.md\n", layout.talent), 1);
    // Now both skills are incomplete, yet a single error is expected and it names journal: skills
    // are checked in name order and the first problem ends the run.
    fs::remove_all(layout.talent + "/journal");
    expect_outcome(layout.skills({"install", "--project"}), "",
                   fmt::format("error: expected project skill at {}/journal/SKILL.md\n", layout.talent), 1);
  }
}

TEST(TarnSkills, HomeInstallListReinstallEditAndUninstall) {
  SkillsLayout layout;
  // The agent and skill columns are padded to a fixed width, so the spaces in these rows are part
  // of the expected text.
  const std::string header = "agent      skill                state\n";
  expect_outcome(layout.skills({"list"}), header +
                                              "claude     tarn                 not installed\n"
                                              "codex      tarn                 not installed\n"
                                              "gemini     tarn                 not installed\n",
                 "", 0);

  const std::string claude = layout.home + "/.claude/skills/tarn";
  const std::string codex = layout.home + "/.codex/skills/tarn";
  const std::string gemini = layout.home + "/.gemini/skills/tarn";
  expect_outcome(layout.skills({"install"}),
                 fmt::format("installed claude tarn -> {}\ninstalled codex tarn -> {}\ninstalled gemini tarn -> {}\n",
                             claude, codex, gemini),
                 "", 0);
  for (const std::string& target : {claude, codex, gemini}) {
    EXPECT_EQ(file_text(target + "/SKILL.md"), "umbrella skill\n");
    EXPECT_EQ(file_text(target + "/references/commands.md"), "every command\n");
  }
  // Covers the nested reference files as well as the top-level ones, and would also notice
  // temporary files left by the copying.
  expect_private_files_only(layout.home);
  expect_outcome(layout.skills({"list"}), header +
                                              "claude     tarn                 installed\n"
                                              "codex      tarn                 installed\n"
                                              "gemini     tarn                 installed\n",
                 "", 0);

  // Unchanged copies say nothing.
  expect_outcome(layout.skills({"install"}), "", "", 0);

  // An edited file, an extra file or a missing file each make the copy differ.
  layout.dir.write("home/.claude/skills/tarn/SKILL.md", "edited\n");
  // Each agent's copy is changed in a different way, so the three "replaced" rows below prove that
  // each kind of difference is detected.
  layout.dir.write("home/.codex/skills/tarn/notes.md", "mine\n");
  fs::remove(gemini + "/references/commands.md");
  expect_outcome(layout.skills({"install"}),
                 fmt::format("replaced claude tarn -> {}\nreplaced codex tarn -> {}\nreplaced gemini tarn -> {}\n",
                             claude, codex, gemini),
                 "", 0);
  EXPECT_EQ(file_text(claude + "/SKILL.md"), "umbrella skill\n");
  // Replacing swaps the whole copy instead of merging into it, so a file that the package doesn't
  // have disappears.
  EXPECT_FALSE(fs::exists(codex + "/notes.md"));
  EXPECT_EQ(file_text(gemini + "/references/commands.md"), "every command\n");
  expect_private_files_only(layout.home);

  // A file where the directory belongs is replaced too.
  fs::remove_all(claude);
  // The directory has to go first, since a file can't be written over it. Because something
  // already exists at the target, the next install says "replaced" and not "installed".
  layout.dir.write("home/.claude/skills/tarn", "a file\n");
  expect_outcome(layout.skills({"install", "--agent", "claude"}), fmt::format("replaced claude tarn -> {}\n", claude),
                 "", 0);
  EXPECT_EQ(file_text(claude + "/SKILL.md"), "umbrella skill\n");

  expect_outcome(layout.skills({"uninstall"}),
                 fmt::format("removed claude tarn -> {}\nremoved codex tarn -> {}\nremoved gemini tarn -> {}\n", claude,
                             codex, gemini),
                 "", 0);
  EXPECT_FALSE(fs::exists(claude));
  // Uninstall takes away the tarn directory but leaves its parent. That is why the second
  // uninstall finds nothing to remove instead of reporting an absent config directory.
  EXPECT_TRUE(fs::is_directory(layout.home + "/.claude/skills"));
  expect_outcome(layout.skills({"uninstall"}),
                 "skipped claude tarn (nothing to remove)\nskipped codex tarn (nothing to remove)\n"
                 "skipped gemini tarn (nothing to remove)\n",
                 "", 0);
}

TEST(TarnSkills, HomeAgentChoice) {
  struct Case {
    std::string agent;
    std::vector<std::string> installed;
  };
  const std::vector<Case> cases = {
      {"claude", {"claude"}}, {"codex", {"codex"}}, {"gemini", {"gemini"}}, {"all", {"claude", "codex", "gemini"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    // A fresh layout for each choice keeps one agent's installation from satisfying the checks of
    // the next.
    SkillsLayout layout;
    std::string installed;
    std::string removed;
    for (const std::string& agent : c.installed) {
      installed += fmt::format("installed {0} tarn -> {1}/.{0}/skills/tarn\n", agent, layout.home);
      removed += fmt::format("removed {0} tarn -> {1}/.{0}/skills/tarn\n", agent, layout.home);
    }
    expect_outcome(layout.skills({"install", "--agent", c.agent}), installed, "", 0);
    for (const char* agent : {"claude", "codex", "gemini"}) {
      // Agents that were not chosen are checked too: for "codex", the claude and gemini files must
      // not exist.
      const bool chosen = std::ranges::find(c.installed, agent) != c.installed.end();
      EXPECT_EQ(fs::exists(fmt::format("{}/.{}/skills/tarn/SKILL.md", layout.home, agent)), chosen) << agent;
    }
    // Uses the `--agent=value` spelling, while the install above passes the value as a separate
    // word, so both forms are covered for each choice.
    expect_outcome(layout.skills({"uninstall", "--agent=" + c.agent}), removed, "", 0);
  }
}

TEST(TarnSkills, HomeUninstallWithAbsentAgentDirectories) {
  SkillsLayout layout;
  // No agent directory at all: claude and codex are reported, gemini is quiet, then the note.
  expect_outcome(layout.skills({"uninstall"}),
                 fmt::format("skipped claude (config dir absent at {0}/.claude)\n"
                             "skipped codex (config dir absent at {0}/.codex)\n{1}",
                             layout.home, kNoAgentNote),
                 "", 0);
  // Asked for by name, gemini is reported too.
  expect_outcome(layout.skills({"uninstall", "--agent", "gemini"}),
                 fmt::format("skipped gemini (config dir absent at {}/.gemini)\n{}", layout.home, kNoAgentNote), "", 0);

  // An empty config directory is enough to change the outcome: claude moves from "config dir
  // absent" to "nothing to remove", and the closing note disappears because one agent directory
  // now exists. Gemini stays quiet as before.
  fs::create_directory(layout.home + "/.claude");
  expect_outcome(layout.skills({"uninstall"}),
                 fmt::format("skipped claude tarn (nothing to remove)\nskipped codex (config dir absent at {}/.codex)\n",
                             layout.home),
                 "", 0);
}

TEST(TarnSkills, HomeRemovalNeverFollowsLinksOutOfTheTarget) {
  SkillsLayout layout;
  const std::string outside_dir = layout.dir.mkdir("outside");
  const std::string outside_file = layout.dir.write("outside/keep.md", "keep me\n");
  ASSERT_EQ(layout.skills({"install", "--agent", "claude"}).exit_code, 0);
  const std::string target = layout.home + "/.claude/skills/tarn";
  // Both kinds of link are planted inside the installed copy, one to a directory and one to a file
  // at a deeper level. Removing the copy must delete the links themselves and leave the outside
  // directory alone.
  fs::create_directory_symlink(outside_dir, target + "/linked-dir");
  fs::create_symlink(outside_file, target + "/references/linked.md");

  // The link to a file counts as a file of the copy, so it differs and is replaced.
  expect_outcome(layout.skills({"install", "--agent", "claude"}), fmt::format("replaced claude tarn -> {}\n", target),
                 "", 0);
  EXPECT_EQ(file_text(outside_file), "keep me\n");

  // The replacement above dropped both links along with the old copy, so they are made again for
  // the uninstall. Had they survived, creating them here would throw because the names exist.
  fs::create_directory_symlink(outside_dir, target + "/linked-dir");
  fs::create_symlink(outside_file, target + "/references/linked.md");
  expect_outcome(layout.skills({"uninstall", "--agent", "claude"}), fmt::format("removed claude tarn -> {}\n", target),
                 "", 0);
  // The link itself is examined, not its destination, so a leftover of any kind at the target
  // would be found.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_EQ(file_text(outside_file), "keep me\n");

  // An installed `tarn` that is a link is refused, and what it leads to stays.
  fs::create_directory_symlink(outside_dir, target);
  // Links inside the copy are simply removed, but a link in place of the copy is not treated as
  // something tarn installed. The refusal goes to the error output with exit code 1.
  expect_outcome(layout.skills({"uninstall", "--agent", "claude"}), "",
                 fmt::format("error: uninstall {}: refusing to remove non-directory\n", target), 1);
  EXPECT_EQ(file_text(outside_file), "keep me\n");
}

TEST(TarnSkills, OverlyDeepTreeIsAnErrorRow) {
  SkillsLayout layout;
  ASSERT_EQ(layout.skills({"install", "--agent", "claude"}).exit_code, 0);
  const std::string target = layout.home + "/.claude/skills/tarn";
  // 1,100 nested directories, made one level at a time.
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each directory is created relative to the descriptor of its parent, so no long path is ever
  // passed to the system. The parent is closed once the child is open, which keeps the loop from
  // using up descriptors. A failed open ends the loop with a negative fd, which the check after it
  // catches.
  for (int level = 0; level < 1100 && fd >= 0; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int inner = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = inner;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The text includes the Linux number of ENAMETOOLONG, 36, so this expectation holds on that
  // platform only.
  const std::string failure = "File name too long (os error 36)";
  expect_outcome(layout.skills({"install", "--agent", "claude"}), "",
                 fmt::format("error: install {}: {}\n", target, failure), 1);
  // Both commands must fail in an orderly way, with a row naming the action and the target, and no
  // success row on standard output.
  expect_outcome(layout.skills({"uninstall", "--agent", "claude"}), "",
                 fmt::format("error: uninstall {}: {}\n", target, failure), 1);
}

TEST(TarnSkills, ProjectInstallListAndUninstall) {
  SkillsLayout layout;
  const std::string header = "agent      skill                state\n";
  // Project mode has two places, claude and agents, and lists each skill for both. The text is
  // reused after the uninstall to show that the state is back where it started.
  const std::string none = header +
                           "claude     journal              not installed\n"
                           "claude     tarn                 not installed\n"
                           "agents     journal              not installed\n"
                           "agents     tarn                 not installed\n";
  expect_outcome(layout.skills({"list", "--project"}), none, "", 0);

  const std::string claude = layout.project + "/.claude/skills";
  const std::string agents = layout.project + "/.agents/skills";
  expect_outcome(layout.skills({"install", "--project"}),
                 fmt::format("installed claude journal -> {0}/journal\ninstalled claude tarn -> {0}/tarn\n"
                             "installed agents journal -> {1}/journal\ninstalled agents tarn -> {1}/tarn\n",
                             claude, agents),
                 "", 0);
  for (const std::string& directory : {claude, agents}) {
    for (const char* skill : {"journal", "tarn"}) {
      const std::string link = fmt::format("{}/{}", directory, skill);
      // The link text is compared unresolved, which proves that the link is relative and exact.
      // Reading SKILL.md through it then proves that it leads to the package's file.
      EXPECT_EQ(fs::read_symlink(link).string(), fmt::format("{}/{}", kToTalent, skill));
      EXPECT_EQ(file_text(link + "/SKILL.md"), file_text(fmt::format("{}/{}/SKILL.md", layout.talent, skill)));
    }
  }
  // Giving the project path explicitly must find the same links that the install made from the
  // working directory.
  expect_outcome(layout.skills({"list", "--project", layout.project}),
                 header +
                     "claude     journal              installed\n"
                     "claude     tarn                 installed\n"
                     "agents     journal              installed\n"
                     "agents     tarn                 installed\n",
                 "", 0);
  // Links that already have the right text are left alone without a message, like unchanged copies
  // in the home.
  expect_outcome(layout.skills({"install", "--project"}), "", "", 0);

  // An empty value after the equals sign means the working directory, just as a bare `--project`
  // does.
  expect_outcome(layout.skills({"uninstall", "--project="}),
                 fmt::format("removed claude journal -> {0}/journal\nremoved claude tarn -> {0}/tarn\n"
                             "removed agents journal -> {1}/journal\nremoved agents tarn -> {1}/tarn\n",
                             claude, agents),
                 "", 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(claude + "/tarn")));
  expect_outcome(layout.skills({"list", "--project"}), none, "", 0);
  // The skills directories outlive their links, and a repeated uninstall is a success with one
  // "skipped" row for each link.
  expect_outcome(layout.skills({"uninstall", "--project"}),
                 fmt::format("skipped claude journal (nothing to remove)\nskipped claude tarn (nothing to remove)\n"
                             "skipped agents journal (nothing to remove)\nskipped agents tarn (nothing to remove)\n"),
                 "", 0);
}

TEST(TarnSkills, ProjectKeepsUserContentAndRemovesStaleProductLinks) {
  SkillsLayout layout;
  const std::string claude = layout.project + "/.claude/skills";
  const std::string agents = layout.project + "/.agents/skills";
  // A regular file at a product name belongs to the user: install keeps it and warns. The link at
  // agents/tarn below has a product name as well, but being a link it is replaced.
  layout.dir.write("project/.claude/skills/journal", "the user's own file\n");
  fs::create_directories(agents);
  fs::create_symlink("../elsewhere/tarn", agents + "/tarn");                       // a product name, wrong text
  fs::create_symlink(fmt::format("{}/retired", kToTalent), claude + "/retired");   // a skill no longer shipped
  fs::create_symlink(layout.talent + "/renamed", agents + "/renamed");             // the same, absolute
  fs::create_symlink("/somewhere/else", claude + "/old");                          // the user's link
  fs::create_symlink(fmt::format("{}/tarn", kToTalent), claude + "/alias");        // a current skill, other name
  fs::create_symlink(fmt::format("{}/retired/deeper", kToTalent), claude + "/deep");  // not directly inside
  // Even a directory with an unrelated name gets a warning, because any entry that is neither a
  // current skill nor a stale product link is reported.
  fs::create_directory(claude + "/notes");

  // Within each place the current skills come first and the stale links after them. Claude's
  // retired link climbs three levels to the root and lands directly in the talent directory under
  // a name that isn't shipped, so it goes. Warnings are held back until the end, with the extra
  // entries sorted by name: alias, deep, notes, old. They are written to standard output and don't
  // affect the exit code.
  expect_outcome(layout.skills({"install", "--project", layout.project}),
                 fmt::format("installed claude tarn -> {0}/tarn\n"
                             "removed claude retired (stale) -> {0}/retired\n"
                             "installed agents journal -> {1}/journal\n"
                             "replaced agents tarn -> {1}/tarn\n"
                             "removed agents renamed (stale) -> {1}/renamed\n"
                             "Warnings:\n"
                             "warning claude journal -> {0}/journal (user content at target preserved)\n"
                             "warning claude alias -> {0}/alias (user content at stale target preserved)\n"
                             "warning claude deep -> {0}/deep (user content at stale target preserved)\n"
                             "warning claude notes -> {0}/notes (user content at stale target preserved)\n"
                             "warning claude old -> {0}/old (user content at stale target preserved)\n",
                             claude, agents),
                 "", 0);
  // The warnings must be true on disk as well: the user's file and link keep their contents, while
  // the wrong product link now has the right text.
  EXPECT_EQ(file_text(claude + "/journal"), "the user's own file\n");
  EXPECT_EQ(fs::read_symlink(claude + "/old").string(), "/somewhere/else");
  EXPECT_EQ(fs::read_symlink(agents + "/tarn").string(), fmt::format("{}/tarn", kToTalent));
  EXPECT_FALSE(fs::exists(fs::symlink_status(claude + "/retired")));
  EXPECT_TRUE(fs::is_directory(claude + "/notes"));

  // Uninstall removes links only: a directory where a link belongs is refused.
  fs::remove(agents + "/tarn");
  // The link that install put here is removed first, as a directory can't be created under a name
  // in use.
  fs::create_directory(agents + "/tarn");
  // A refusal doesn't stop the run. The remaining links are still removed and reported on standard
  // output, the two refusals go to the error output, and the exit code becomes 1. The user's other
  // entries, such as notes and old, aren't mentioned by uninstall.
  expect_outcome(layout.skills({"uninstall", "--project"}),
                 fmt::format("removed claude tarn -> {0}/tarn\nremoved agents journal -> {1}/journal\n", claude,
                             agents),
                 fmt::format("error: uninstall {0}/journal: refusing to remove non-symlink\n"
                             "error: uninstall {1}/tarn: refusing to remove non-symlink\n",
                             claude, agents),
                 1);
  EXPECT_TRUE(fs::is_directory(agents + "/tarn"));
  EXPECT_EQ(file_text(claude + "/journal"), "the user's own file\n");
}

TEST(TarnSkills, ProjectDirectoryFormsAndAgents) {
  SkillsLayout layout;
  fs::create_directories(layout.home + "/work");
  struct Case {
    std::vector<std::string> words;
    std::string skills_directory;  // where the claude links land
    std::string link_to_talent;
  };
  // The number of upward steps follows the depth of the chosen directory. From home/.claude/skills
  // three steps reach the root; home/work is one level deeper and needs four, and project/sub/new
  // needs five. The last row goes through home/.., which exists and is resolved, so the links land
  // in root/fresh. Neither sub/new nor fresh exists beforehand, so install has to create them.
  const std::vector<Case> cases = {
      {{"--project", "~"}, layout.home + "/.claude/skills", std::string(kToTalent)},
      {{"--project=~/work"}, layout.home + "/work/.claude/skills", fmt::format("../{}", kToTalent)},
      {{"--project", "sub/new"}, layout.project + "/sub/new/.claude/skills", fmt::format("../../{}", kToTalent)},
      {{"--project", layout.root + "/home/../fresh"}, layout.root + "/fresh/.claude/skills", std::string(kToTalent)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skills_directory);
    std::vector<std::string> words = {"install", "--agent", "claude"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    expect_outcome(layout.skills(words),
                   fmt::format("installed claude journal -> {0}/journal\ninstalled claude tarn -> {0}/tarn\n",
                               c.skills_directory),
                   "", 0);
    EXPECT_EQ(fs::read_symlink(c.skills_directory + "/tarn").string(), c.link_to_talent + "/tarn");
    // Reading through the link confirms that the number of steps is right for the real location,
    // beyond matching the expected text.
    EXPECT_EQ(file_text(c.skills_directory + "/tarn/SKILL.md"), "umbrella skill\n");
  }
  // Choosing claude must leave the project's other skills place uncreated.
  EXPECT_FALSE(fs::exists(layout.project + "/.agents"));

  // These names are valid for home installs, so the parser accepts them. The combination with
  // `--project` is refused later, which gives exit code 1 and no usage line.
  for (const char* agent : {"codex", "gemini"}) {
    expect_outcome(layout.skills({"install", "--agent", agent, "--project"}), "",
                   fmt::format("error: --agent {} is not supported with --project; use --agent all or --agent claude\n",
                               agent),
                   1);
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
