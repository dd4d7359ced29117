#include "tarnwick_core_tarn/compat_hand_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_tarn/print_outcome.h"
#include "tarnwick_core_tarn/project_root.h"
#include "tarnwick_core_tarn_client/sigpipe.h"

extern char** environ;

namespace tarnwick_core_tarn {
namespace {

namespace fs = std::filesystem;

constexpr int kExitRecursion = 70;
constexpr int kExitInstallation = 78;
constexpr std::string_view kCompatModule = "tarnwick.think.tarn_compat_cli";
constexpr std::string_view kReinstall = "Reinstall tarnwick and tarnwick-core.";

int fail(std::string stderr_text, int code) {
  return print_outcome({.stdout_text = "", .stderr_text = std::move(stderr_text), .exit_code = code});
}

using tarnwick_core_support::shown_path;

// The directory of the running executable; "." when its path cannot be found.
fs::path executable_directory() {
  auto executable = current_executable();
  const fs::path path = executable ? *executable : fs::path("tarnwick-core");
  fs::path directory = path.parent_path();
  return directory.empty() ? fs::path(".") : directory;
}

enum class Found { Usable, NotExecutable };
struct Interpreter {
  fs::path path;
  Found found;
};

// The first of `python3` and `python` in `directory` that exists (links followed). A missing
// entry lets the next name be tried; an entry that exists ends the search, and so does any other
// failure to read it, which makes it unusable.
std::optional<Interpreter> find_interpreter(const fs::path& directory) {
  for (const char* name : {"python3", "python"}) {
    fs::path candidate = directory / name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      return Interpreter{std::move(candidate), Found::NotExecutable};
    }
    const bool runnable = S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
    return Interpreter{std::move(candidate), runnable ? Found::Usable : Found::NotExecutable};
  }
  return std::nullopt;
}

// The process's environment as it came (raw bytes), with the guard set to "armed".
std::vector<std::string> handed_environment() {
  std::vector<std::string> entries;
  const std::string guard_prefix = std::string(kCompatGuardVariable) + "=";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (text.starts_with(guard_prefix) || text == kCompatGuardVariable) continue;
    entries.emplace_back(text);
  }
  entries.push_back(guard_prefix + "armed");
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

int compat_hand_over(std::string_view name, std::span<const std::string> words) {
  const std::string guard(kCompatGuardVariable);
  if (std::getenv(guard.c_str()) != nullptr) {
    return fail(fmt::format("tarn: compatibility dispatch recursion detected. {}\n", kReinstall), kExitRecursion);
  }
  const fs::path directory = executable_directory();
  const std::optional<Interpreter> interpreter = find_interpreter(directory);
  if (!interpreter) {
    return fail(fmt::format("tarn: native compatibility Python is missing beside {}. {}\n", shown_path(directory),
                            kReinstall),
                kExitInstallation);
  }
  if (interpreter->found == Found::NotExecutable) {
    return fail(fmt::format("tarn: native compatibility Python is not executable: {}. {}\n",
                            shown_path(interpreter->path), kReinstall),
                kExitInstallation);
  }

  std::vector<std::string> arguments = {interpreter->path.native(), "-P", "-m", std::string(kCompatModule),
                                        fmt::format("__tarnwick_native_argv0={}", name)};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<std::string> environment = handed_environment();
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  // Whatever was written so far must not be lost with the process image, and the interpreter
  // starts with the signal state a fresh process has. Every descriptor this process opens is
  // close-on-exec, so only the standard streams pass.
  std::fflush(nullptr);
  tarnwick_core_tarn_client::reset_signals_for_exec();
  ::execve(interpreter->path.c_str(), argv.data(), envp.data());
  const int error = errno;
  // Still this process: a reader that went away must not kill it while it reports the failure.
  tarnwick_core_tarn_client::ignore_sigpipe();
  return fail(fmt::format("tarn: native compatibility Python failed to execute: {}: {}. {}\n",
                          shown_path(interpreter->path), tarnwick_core_support::os_error_message(error), kReinstall),
              kExitInstallation);
}

}  // namespace tarnwick_core_tarn
