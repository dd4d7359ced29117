// A temporary home with a journal inside it, and `tarn` runs against them. The journal is
// pinned through TARNWICK_JOURNAL, since the build directory may sit inside a source checkout.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tarnwick_tarn_test {

inline const std::string kRefusal = "Unsupported native tarn command.\n";
inline const std::string kUsage = "Usage: tarn <command> [args...]\n";

using Env = std::map<std::string, std::string>;

// `tarnwick-core __tarnwick_identity=tarn args...` with exactly `env` (and PATH).
inline tarnwick_test::ProcessResult run_tarn(std::vector<std::string> args, Env env, std::string stdin_text = "") {
  args.insert(args.begin(), "__tarnwick_identity=tarn");
  return tarnwick_test::run_tarnwick(
      {.args = std::move(args), .env = std::move(env), .stdin_text = std::move(stdin_text)});
}

// Copies the built executable to `directory` (created when needed); gives the copy's path.
// Where the executable lies decides the project root, the checkout and the interpreter beside it.
inline std::string place_executable(const std::string& directory) {
  namespace fs = std::filesystem;
  fs::create_directories(directory);
  const std::string copy = directory + "/tarnwick-core";
  fs::copy_file(tarnwick_test::tarnwick_binary(), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all);
  return copy;
}

// `{program} __tarnwick_identity=tarn args...` with exactly `env` (and PATH); `cwd` empty: the test's own.
inline tarnwick_test::ProcessResult run_copy(const std::string& program, std::vector<std::string> args,
                                             const Env& env, std::string cwd = "", std::string stdin_text = "") {
  args.insert(args.begin(), "__tarnwick_identity=tarn");
  return tarnwick_test::run_process(
      program, tarnwick_test::with_tarnwick_env(
                   {.args = std::move(args), .env = env, .cwd = std::move(cwd), .stdin_text = std::move(stdin_text)}));
}

struct TarnHome {
  tarnwick_test::TempDir dir;
  std::string home = dir.mkdir("home");
  std::string journal = dir / "home/journal";

  // HOME and TARNWICK_JOURNAL; `extra` adds or overrides.
  Env env(const Env& extra = {}) const {
    Env vars = {{"HOME", home}, {"TARNWICK_JOURNAL", journal}};
    for (const auto& [name, value] : extra) vars[name] = value;
    return vars;
  }

  tarnwick_test::ProcessResult tarn(std::vector<std::string> args, const Env& extra = {},
                                    std::string stdin_text = "") const {
    return run_tarn(std::move(args), env(extra), std::move(stdin_text));
  }
};

}  // namespace tarnwick_tarn_test
