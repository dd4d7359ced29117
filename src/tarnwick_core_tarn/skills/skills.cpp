/*
 * Runs the skills command: parses the words, finds the home, the current directory and the payload
 * root, then dispatches the request and turns its rows or its error into output text and an exit
 * code. Problems with the surroundings are reported before any action starts, so a request never
 * runs with only some of its places known.
 */
#include "tarnwick_core_tarn/skills/skills.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_tarn/file_system.h"
#include "tarnwick_core_tarn/journal_lookup.h"
#include "tarnwick_core_tarn/project_root.h"
#include "tarnwick_core_tarn/skills/home_mode.h"
#include "tarnwick_core_tarn/skills/project_mode.h"
#include "tarnwick_core_tarn/skills/request.h"
#include "tarnwick_core_tarn/skills/skill_paths.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;
using tarnwick_core_tarn_client::CommandOutput;

constexpr std::string_view kUsage = "Usage: tarn skills <install|uninstall|list> [args...]\n";
constexpr int kExitUsage = 2;
constexpr int kExitInstallation = 78;

CommandOutput on_stderr(std::string text, int code) {
  return {.stdout_text = "", .stderr_text = std::move(text), .exit_code = code};
}

CommandOutput installation_problem(std::string_view what) {
  return on_stderr(fmt::format("tarn: native skills {}. Reinstall tarnwick and tarnwick-core.\n", what),
                   kExitInstallation);
}

[[nodiscard]] std::expected<fs::path, int> current_directory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles from 256 to 512 and on; any other error
    // is final.
    if (errno != ERANGE) return std::unexpected(errno);
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the buffer at the terminating NUL, or the path would carry the padding after it.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return fs::path(buffer);
}

struct Places {
  fs::path home;
  fs::path current;
  fs::path payload_root;
};

CommandOutput act(const SkillsRequest& request, const Places& places) {
  const auto failed = [](const std::string& message) { return on_stderr(fmt::format("error: {}\n", message), 1); };
  // This tests whether a project was given, not its text: an empty one is still project mode and
  // means the current directory.
  if (request.project) {
    const fs::path project = project_directory(*request.project, places.home, places.current);
    if (request.action == Action::List) {
      auto rows = list_project(project, places.payload_root);
      return rows ? status_report(*rows) : failed(rows.error());
    }
    auto rows = request.action == Action::Install ? install_project(project, places.payload_root, request.agent)
                                                  : uninstall_project(project, places.payload_root, request.agent);
    return rows ? action_report(request.action, *rows) : failed(rows.error());
  }
  switch (request.action) {
    case Action::List: {
      auto rows = list_home(places.home, places.payload_root);
      return rows ? status_report(*rows) : failed(rows.error());
    }
    case Action::Install: {
      auto rows = install_home(places.home, places.payload_root, request.agent);
      return rows ? action_report(request.action, *rows) : failed(rows.error());
    }
    case Action::Uninstall:
      // Home uninstall gives its rows directly, with no error branch as in the other actions.
      return action_report(request.action, uninstall_home(places.home, request.agent));
  }
  // Reached only by a value outside the three actions.
  return failed("unknown action");
}

}  // namespace

CommandOutput run_skills(std::span<const std::string> words) {
  // Parsing comes first, so help and usage errors work even where the home or the current
  // directory cannot be found.
  auto parsed = parse_request(words);
  if (!parsed) {
    return on_stderr(fmt::format("{}tarn skills: error: {}\n", kUsage, parsed.error().message), kExitUsage);
  }
  if (std::holds_alternative<HelpAsked>(*parsed)) {
    return {.stdout_text = std::string(kUsage), .stderr_text = "", .exit_code = 0};
  }

  Places places;
  auto home = home_directory();
  if (!home) return installation_problem("home is unavailable");
  places.home = *home;
  auto current = current_directory();
  if (!current) {
    return installation_problem(
        fmt::format("cwd is unavailable: {}", tarnwick_core_support::os_error_message(current.error())));
  }
  places.current = *current;
  auto root = find_project_root();
  if (!root) return installation_problem(fmt::format("payload root is unavailable: {}", root.error().describe()));
  // Falls back to the root as found when it cannot be made canonical.
  places.payload_root = canonical_path(*root).value_or(*root);

  // Help was handled above; std::get throws if another alternative is held.
  return act(std::get<SkillsRequest>(*parsed), places);
}

}  // namespace tarnwick_core_tarn::skills
