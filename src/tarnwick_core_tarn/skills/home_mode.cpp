/*
 * Copies the umbrella skill into each agent's directory under the home, removes it again, or
 * reports whether it is there. The three entry points walk the same agent table and turn each
 * outcome into a row, so a failure for one agent does not stop the next. Listing and installing
 * first need the skill from the payload and give up with a message without it; uninstalling never
 * reads the payload.
 */
#include "tarnwick_core_tarn/skills/home_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_tarn/skills/payload.h"
#include "tarnwick_core_tarn/skills/skill_files.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;

struct HomeAgent {
  Agent agent;
  const char* config_directory;  // under the home
  bool quiet_when_absent;        // not reported by an uninstall of all agents
};

// The table order is the order of the report rows. Gemini alone is quiet: uninstalling all agents
// without a `.gemini` gives no row for it, while a missing `.claude` or `.codex` gives a skipped
// row.
constexpr std::array<HomeAgent, 3> kHomeAgents = {{
    {Agent::Claude, ".claude", false},
    {Agent::Codex, ".codex", false},
    {Agent::Gemini, ".gemini", true},
}};

constexpr const char* kInstalledName = "tarn";

fs::path skills_directory(const fs::path& home, const HomeAgent& agent) {
  return home / agent.config_directory / "skills";
}

// An empty `only` stands for all agents.
bool chosen(const HomeAgent& agent, std::optional<Agent> only) { return !only || *only == agent.agent; }

ActionRow row(const HomeAgent& agent, std::string skill, fs::path target, RowKind kind,
              std::optional<std::string> detail = std::nullopt) {
  return ActionRow{.agent = std::string(agent_name(agent.agent)),
                   .skill = std::move(skill),
                   .target = std::move(target),
                   .detail = std::move(detail),
                   .kind = kind};
}

ActionRow error_row(const HomeAgent& agent, std::string skill, fs::path target, int error) {
  return row(agent, std::move(skill), std::move(target), RowKind::Error,
             tarnwick_core_support::os_error_message(error));
}

// Puts the umbrella skill at `target`, replacing whatever differs from it.
ActionRow install_one(const HomeAgent& agent, const Skill& umbrella, const fs::path& target) {
  auto kind = entry_kind(target);
  if (!kind) return error_row(agent, umbrella.name, target, kind.error());
  // Holds for each case that clears something away first; only a missing target turns it into
  // Installed.
  RowKind done = RowKind::Replaced;
  switch (*kind) {
    case EntryKind::Missing:
      done = RowKind::Installed;
      break;
    case EntryKind::Directory: {
      // Equal files end the work here with the disk untouched, so repeating an install reports
      // Unchanged. On any difference the whole tree goes before the copy, so files that the
      // payload lacks do not linger.
      auto same = same_files(target, umbrella.source);
      if (!same) return error_row(agent, umbrella.name, target, same.error());
      if (*same) return row(agent, umbrella.name, target, RowKind::Unchanged);
      if (auto removed = remove_tree(target); !removed) return error_row(agent, umbrella.name, target, removed.error());
      break;
    }
    case EntryKind::SymbolicLink:
    case EntryKind::Other:
      // unlink takes away the link itself, not what it points to, so the copy lands in a fresh
      // directory at `target` instead of being written through the link.
      if (::unlink(target.c_str()) != 0) return error_row(agent, umbrella.name, target, errno);
      break;
  }
  if (auto copied = copy_files(umbrella.source, target); !copied) {
    return error_row(agent, umbrella.name, target, copied.error());
  }
  return row(agent, umbrella.name, target, done);
}

}  // namespace

std::expected<std::vector<StatusRow>, std::string> list_home(const fs::path& home, const fs::path& payload_root) {
  auto umbrella = umbrella_skill(payload_root);
  if (!umbrella) return std::unexpected(umbrella.error());
  std::vector<StatusRow> rows;
  for (const HomeAgent& agent : kHomeAgents) {
    // Only the presence of SKILL.md counts. A copy with other contents still lists as installed,
    // although an install would replace it.
    const fs::path skill_file = skills_directory(home, agent) / kInstalledName / "SKILL.md";
    rows.push_back(StatusRow{.agent = std::string(agent_name(agent.agent)),
                             .skill = umbrella->name,
                             .installed = regular_file_exists(skill_file)});
  }
  return rows;
}

std::expected<std::vector<ActionRow>, std::string> install_home(const fs::path& home, const fs::path& payload_root,
                                                                std::optional<Agent> only) {
  auto umbrella = umbrella_skill(payload_root);
  if (!umbrella) return std::unexpected(umbrella.error());
  std::vector<ActionRow> rows;
  for (const HomeAgent& agent : kHomeAgents) {
    if (!chosen(agent, only)) continue;
    const fs::path directory = skills_directory(home, agent);
    if (auto made = make_directories(directory); !made) {
      // The skill stays empty because the failure concerns the agent's whole skills directory; the
      // loop goes on with the next agent.
      rows.push_back(error_row(agent, "", directory, made.error()));
      continue;
    }
    rows.push_back(install_one(agent, *umbrella, directory / kInstalledName));
  }
  return rows;
}

std::vector<ActionRow> uninstall_home(const fs::path& home, std::optional<Agent> only) {
  std::vector<ActionRow> rows;
  for (const HomeAgent& agent : kHomeAgents) {
    if (!chosen(agent, only)) continue;
    const fs::path config = home / agent.config_directory;
    struct stat info {};
    // stat follows links, so a config directory reached through a symbolic link counts as present.
    if (::stat(config.c_str(), &info) != 0) {
      // An agent asked for by name is reported even if it is a quiet one. The detail has to begin
      // with `kConfigDirAbsent`, since `action_report` recognises absent agents by that prefix: a
      // home with none of the three directories gives two such rows, for claude and codex, and the
      // report adds its closing note.
      if (only || !agent.quiet_when_absent) {
        rows.push_back(row(agent, "", config, RowKind::Skipped,
                           std::string(kConfigDirAbsent) + tarnwick_core_support::shown_path(config)));
      }
      continue;
    }
    const fs::path target = skills_directory(home, agent) / kInstalledName;
    auto kind = entry_kind(target);
    if (!kind) {
      rows.push_back(error_row(agent, kInstalledName, target, kind.error()));
    } else if (*kind == EntryKind::Missing) {
      rows.push_back(row(agent, kInstalledName, target, RowKind::Skipped, std::string(kNothingToRemove)));
    } else if (*kind == EntryKind::Directory) {
      auto removed = remove_tree(target);
      rows.push_back(removed ? row(agent, kInstalledName, target, RowKind::Removed)
                             : error_row(agent, kInstalledName, target, removed.error()));
    } else {
      // A symbolic link ends here as well, even one leading to a directory: only a real directory,
      // the form an install leaves, is removed.
      rows.push_back(row(agent, kInstalledName, target, RowKind::Error, "refusing to remove non-directory"));
    }
  }
  return rows;
}

}  // namespace tarnwick_core_tarn::skills
