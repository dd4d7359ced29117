// `check`, `doctor` and `call journal …` become the Python interpreter beside the executable.
// A copy of the executable runs from a fake prefix's `bin`, next to a stand-in interpreter that
// reports what it was started with and exits 7.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarn_home.h"

namespace tarnwick_tarn_test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReinstall = "Reinstall tarnwick and tarnwick-core.";

struct HandOverLayout {
  TarnHome home;
  std::string bin = fs::canonical(home.dir.mkdir("prefix")).string() + "/bin";
  std::string tarn = place_executable(bin);

  // The stand-in interpreter at `bin/{name}`, executable.
  std::string place_interpreter(const std::string& name) const {
    const std::string path = bin + "/" + name;
    fs::copy_file(TARNWICK_PYTHON_STAND_IN, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  tarnwick_test::ProcessResult run(std::vector<std::string> words, const Env& extra = {},
                                   std::string stdin_text = "") const {
    Env env = {{"HOME", home.home}};
    for (const auto& [name, value] : extra) env[name] = value;
    return run_copy(tarn, std::move(words), env, "", std::move(stdin_text));
  }
};

// The stand-in's report without its two signal lines, which are returned separately.
struct Report {
  std::string text;
  std::string ignored;  // SigIgn, hexadecimal
  std::string blocked;  // SigBlk, hexadecimal
};

Report split_report(const std::string& out) {
  Report report;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    start = end == std::string::npos ? out.size() : end + 1;
    if (line.starts_with("SigIgn:\t")) {
      report.ignored = line.substr(8, line.size() - 9);
    } else if (line.starts_with("SigBlk:\t")) {
      report.blocked = line.substr(8, line.size() - 9);
    } else {
      report.text += line;
    }
  }
  return report;
}

std::string expected_report(const std::string& interpreter, const std::vector<std::string>& handed_words,
                            const std::string& stdin_text) {
  std::string text = "fds: 0 1 2\n";
  for (const std::string& arg : std::vector<std::string>{interpreter, "-P", "-m", "tarnwick.think.tarn_compat_cli",
                                                          "__tarnwick_native_argv0=tarn"}) {
    text += "arg: " + arg + "\n";
  }
  for (const std::string& word : handed_words) text += "arg: " + word + "\n";
  return text + "guard: armed\nstdin: " + stdin_text + "\n";
}

TEST(TarnCompatHandOver, InterpreterGetsTheWordsGuardStreamsAndCleanSignals) {
  HandOverLayout layout;
  const std::string python3 = layout.place_interpreter("python3");
  layout.place_interpreter("python");  // python3 comes first

  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> handed;  // as the stand-in shows them
  };
  const std::vector<Case> cases = {
      {{"doctor", "x"}, {"doctor", "x"}},
      {{"-v", "call", "journal", "status"}, {"call", "journal", "status"}},
      {{"check", "caf\xc3\xa9", "\xff\xfe"}, {"check", "caf\\xc3\\xa9", "\\xff\\xfe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.handed, " ")));
    const auto r = layout.run(c.words, {}, "piped in");
    const Report report = split_report(r.out);
    EXPECT_EQ(report.text, expected_report(python3, c.handed, "piped in"));
    EXPECT_EQ(r.err, "stand-in stderr\n");
    EXPECT_EQ(r.exit_code, 7);
    // SIGPIPE (bit 12), which tarn itself ignores, is back at its default; nothing is blocked.
    ASSERT_EQ(report.ignored.size(), 16u);
    EXPECT_EQ(std::stoull(report.ignored, nullptr, 16) & (1ull << 12), 0u);
    EXPECT_EQ(report.blocked, "0000000000000000");
  }
}

TEST(TarnCompatHandOver, GuardPresentRefusesBeforeLookingForTheInterpreter) {
  HandOverLayout layout;  // no interpreter at all: looking for one would give 78
  const std::string recursion =
      fmt::format("tarn: compatibility dispatch recursion detected. {}\n", kReinstall);
  for (const char* value : {"", "armed", "0"}) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"doctor"}, {"check", "x"}, {"call", "journal", "status"}}) {
      const auto r = layout.run(words, {{"TARNWICK_NATIVE_COMPAT_ACTIVE", value}});
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, recursion);
      EXPECT_EQ(r.exit_code, 70);
    }
  }
}

TEST(TarnCompatHandOver, InterpreterChoiceAndItsFailures) {
  const std::string missing = "tarn: native compatibility Python is missing beside {}. " + std::string(kReinstall) + "\n";
  const std::string not_executable =
      "tarn: native compatibility Python is not executable: {}. " + std::string(kReinstall) + "\n";

  {  // nothing beside the executable
    HandOverLayout layout;
    const auto r = layout.run({"doctor"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fmt::format(fmt::runtime(missing), layout.bin));
    EXPECT_EQ(r.exit_code, 78);
  }
  {  // python3 a directory: python is not tried
    HandOverLayout layout;
    fs::create_directory(layout.bin + "/python3");
    layout.place_interpreter("python");
    const auto r = layout.run({"doctor"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fmt::format(fmt::runtime(not_executable), layout.bin + "/python3"));
    EXPECT_EQ(r.exit_code, 78);
  }
  {  // python3 without an execute bit: python is not tried
    HandOverLayout layout;
    const std::string python3 = layout.place_interpreter("python3");
    fs::permissions(python3, fs::perms::owner_read | fs::perms::owner_write);
    layout.place_interpreter("python");
    const auto r = layout.run({"check"});
    EXPECT_EQ(r.err, fmt::format(fmt::runtime(not_executable), python3));
    EXPECT_EQ(r.exit_code, 78);
  }
  {  // python3 a link to an executable elsewhere: used under its own name
    HandOverLayout layout;
    const std::string real = layout.home.dir.mkdir("elsewhere") + "/interpreter";
    fs::copy_file(TARNWICK_PYTHON_STAND_IN, real);
    fs::create_symlink(real, layout.bin + "/python3");
    const auto r = layout.run({"doctor"});
    EXPECT_EQ(split_report(r.out).text, expected_report(layout.bin + "/python3", {"doctor"}, ""));
    EXPECT_EQ(r.exit_code, 7);
  }
  {  // python alone
    HandOverLayout layout;
    const std::string python = layout.place_interpreter("python");
    const auto r = layout.run({"call", "journal"});
    EXPECT_EQ(split_report(r.out).text, expected_report(python, {"call", "journal"}, ""));
    EXPECT_EQ(r.exit_code, 7);
  }
  {  // an interpreter the system cannot start
    HandOverLayout layout;
    const std::string python3 = layout.home.dir.write("prefix/bin/python3", "neither a program nor a script\n");
    fs::permissions(python3, fs::perms::owner_all);
    const auto r = layout.run({"doctor"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fmt::format("tarn: native compatibility Python failed to execute: {}: Exec format error (os "
                                 "error 8). {}\n",
                                 python3, kReinstall));
    EXPECT_EQ(r.exit_code, 78);
  }
}

}  // namespace
}  // namespace tarnwick_tarn_test
