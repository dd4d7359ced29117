/*
 * Links the shipped project skills into a project's skills directories, removes those links, or
 * reports which are in place. Install and uninstall first build a plan of agents and skills, so a
 * bad agent choice or an incomplete payload ends the call before the project is touched. After
 * that, each problem becomes a row and the work goes on. Install links the current skills and then
 * sweeps the same directory for leftovers; real files and directories found there are kept by all
 * three operations.
 */
#include "tarnwick_core_tarn/skills/project_mode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "tarnwick_core_support/os_error.h"
#include "tarnwick_core_support/utf8.h"
#include "tarnwick_core_tarn/skills/payload.h"
#include "tarnwick_core_tarn/skills/skill_files.h"
#include "tarnwick_core_tarn/skills/skill_paths.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;

// Separate from `Agent`, because the shared `.agents` directory belongs to none of its values;
// `name` goes straight into the rows.
struct ProjectAgent {
  const char* name;
  const char* skills_directory;  // under the project
};

constexpr ProjectAgent kClaude{"claude", ".claude/skills"};
constexpr ProjectAgent kAgents{"agents", ".agents/skills"};

ActionRow row(const ProjectAgent& agent, std::string skill, fs::path target, RowKind kind,
              std::optional<std::string> detail = std::nullopt) {
  return ActionRow{.agent = agent.name,
                   .skill = std::move(skill),
                   .target = std::move(target),
                   .detail = std::move(detail),
                   .kind = kind};
}

ActionRow error_row(const ProjectAgent& agent, std::string skill, fs::path target, int error) {
  return row(agent, std::move(skill), std::move(target), RowKind::Error,
             tarnwick_core_support::os_error_message(error));
}

// The agents a project install serves: claude alone, or claude and the shared `.agents`.
[[nodiscard]] std::expected<std::vector<ProjectAgent>, std::string> project_agents(std::optional<Agent> only) {
  // Without a choice both directories are served. Claude alone narrows that to one, and codex or
  // gemini is refused because neither has a project directory of its own here.
  if (!only) return std::vector<ProjectAgent>{kClaude, kAgents};
  if (*only == Agent::Claude) return std::vector<ProjectAgent>{kClaude};
  return std::unexpected(fmt::format("--agent {} is not supported with --project; use --agent all or --agent claude",
                                     agent_name(*only)));
}

// The agents and skills an install or uninstall works through.
struct Plan {
  std::vector<ProjectAgent> agents;
  std::vector<Skill> skills;
};

[[nodiscard]] std::expected<Plan, std::string> plan_for(const fs::path& payload_root, std::optional<Agent> only) {
  // The agent is checked before the payload, so `--agent codex` gets its own message even when a
  // skill is missing as well.
  auto agents = project_agents(only);
  if (!agents) return std::unexpected(agents.error());
  auto skills = project_skills(payload_root);
  if (!skills) return std::unexpected(skills.error());
  return Plan{.agents = std::move(*agents), .skills = std::move(*skills)};
}

// The text of the symbolic link `path`; the errno otherwise.
[[nodiscard]] std::expected<fs::path, int> link_text(const fs::path& path) {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::unexpected(errno);
    // readlink cuts a long text short without an error and adds no terminator, so a completely
    // filled buffer may hold only part of it. A text of 255 bytes fits the first buffer; one of
    // 256 fills it and is read again with 512.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

ActionRow link_one(const ProjectAgent& agent, const Skill& skill, const fs::path& skills_directory) {
  const fs::path target = skills_directory / skill.name;
  // The link's text is worked out from the directory that holds the link, since a relative
  // symbolic link is resolved from there and not from the process's current directory.
  const fs::path link = relative_link(skills_directory, skill.source);
  auto kind = entry_kind(target);
  if (!kind) return error_row(agent, skill.name, target, kind.error());
  RowKind done = RowKind::Installed;
  switch (*kind) {
    case EntryKind::Missing:
      break;
    case EntryKind::SymbolicLink: {
      auto text = link_text(target);
      if (!text) return error_row(agent, skill.name, target, text.error());
      // The texts are compared, not the places they lead to: an absolute link to the very same
      // skill is still replaced by the relative one.
      if (*text == link) return row(agent, skill.name, target, RowKind::Unchanged);
      // symlink fails with EEXIST on an existing name, so the old link has to go before the new
      // one is made.
      if (::unlink(target.c_str()) != 0) return error_row(agent, skill.name, target, errno);
      done = RowKind::Replaced;
      break;
    }
    case EntryKind::Directory:
    case EntryKind::Other:
      // Returning here keeps a real file or directory under a skill's name. It is a warning, not
      // an error, so it does not raise the exit code.
      return row(agent, skill.name, target, RowKind::Warning, "user content at target preserved");
  }
  if (::symlink(link.c_str(), target.c_str()) != 0) return error_row(agent, skill.name, target, errno);
  return row(agent, skill.name, target, done);
}

// Entries of the skills directory that are no current skill: a link an earlier install made
// for a skill the product no longer ships is removed, anything else is the user's and stays.
void sweep_stale(const ProjectAgent& agent, const std::vector<Skill>& skills, const fs::path& skills_directory,
                 const fs::path& payload_root, std::vector<ActionRow>& rows) {
  if (!directory_exists(skills_directory)) return;
  auto entries = entry_names(skills_directory);
  if (!entries) {
    // An unreadable directory costs one error row for the agent; the rows already added for its
    // links stay.
    rows.push_back(error_row(agent, "", skills_directory, entries.error()));
    return;
  }
  std::vector<std::string> current;
  for (const Skill& skill : skills) current.push_back(skill.name);
  for (const std::string& name : *entries) {
    // Current skills already got their row from `link_one`; without this skip they would be judged
    // and reported a second time.
    if (std::ranges::find(current, name) != current.end()) continue;
    const fs::path target = skills_directory / name;
    // The lossy form is for the report only. `target` keeps the raw bytes of the name, so an entry
    // whose name is not valid UTF-8 can still be found and unlinked.
    const std::string shown_name = tarnwick_core_support::utf8::to_lossy(name);
    auto kind = entry_kind(target);
    if (!kind) {
      rows.push_back(error_row(agent, shown_name, target, kind.error()));
      continue;
    }
    if (*kind == EntryKind::SymbolicLink) {
      auto text = link_text(target);
      if (!text) {
        rows.push_back(error_row(agent, shown_name, target, text.error()));
        continue;
      }
      // Being a link is not enough for removal: its text must also pass the test against the
      // talent directory and the current names. A link that fails it drops through to the warning
      // below, like a plain file or directory.
      if (is_stale_product_link(*text, skills_directory, talent_directory(payload_root), current)) {
        rows.push_back(::unlink(target.c_str()) == 0 ? row(agent, shown_name, target, RowKind::Removed, "stale")
                                                     : error_row(agent, shown_name, target, errno));
        continue;
      }
    }
    rows.push_back(row(agent, shown_name, target, RowKind::Warning, "user content at stale target preserved"));
  }
}

}  // namespace

std::expected<std::vector<StatusRow>, std::string> list_project(const fs::path& project, const fs::path& payload_root) {
  auto skills = project_skills(payload_root);
  if (!skills) return std::unexpected(skills.error());
  std::vector<StatusRow> rows;
  // Listing takes no agent choice, so the report has four rows: journal and tarn for claude, then
  // the same two for agents.
  for (const ProjectAgent& agent : {kClaude, kAgents}) {
    const fs::path directory = project / agent.skills_directory;
    for (const Skill& skill : *skills) {
      const fs::path target = directory / skill.name;
      const auto kind = entry_kind(target);
      bool installed = false;
      // A failed lookup or an unreadable link reads as not installed, because status rows have no
      // place for an error.
      if (kind && *kind == EntryKind::SymbolicLink) {
        const auto text = link_text(target);
        // The same comparison as in `link_one`, so a skill is listed as installed exactly when its
        // link has the text an install would write.
        installed = text && *text == relative_link(directory, skill.source);
      }
      rows.push_back(StatusRow{.agent = agent.name, .skill = skill.name, .installed = installed});
    }
  }
  return rows;
}

std::expected<std::vector<ActionRow>, std::string> install_project(const fs::path& project,
                                                                   const fs::path& payload_root,
                                                                   std::optional<Agent> only) {
  auto plan = plan_for(payload_root, only);
  if (!plan) return std::unexpected(plan.error());
  std::vector<ActionRow> rows;
  for (const ProjectAgent& agent : plan->agents) {
    const fs::path directory = project / agent.skills_directory;
    if (auto made = make_directories(directory); !made) {
      rows.push_back(error_row(agent, "", directory, made.error()));
      // Without the directory there is nowhere to link, so this agent's skills and its sweep are
      // skipped while the next agent still gets its turn.
      continue;
    }
    for (const Skill& skill : plan->skills) rows.push_back(link_one(agent, skill, directory));
    // Runs after the links, so an agent's stale and warning rows follow the rows of its current
    // skills.
    sweep_stale(agent, plan->skills, directory, payload_root, rows);
  }
  return rows;
}

std::expected<std::vector<ActionRow>, std::string> uninstall_project(const fs::path& project,
                                                                     const fs::path& payload_root,
                                                                     std::optional<Agent> only) {
  // The skill names come from the payload, so uninstalling needs it complete too. Only these names
  // are looked at; other entries of the directory are left alone and unreported.
  auto plan = plan_for(payload_root, only);
  if (!plan) return std::unexpected(plan.error());
  std::vector<ActionRow> rows;
  for (const ProjectAgent& agent : plan->agents) {
    for (const Skill& skill : plan->skills) {
      const fs::path target = project / agent.skills_directory / skill.name;
      auto kind = entry_kind(target);
      if (!kind) {
        rows.push_back(error_row(agent, skill.name, target, kind.error()));
      } else if (*kind == EntryKind::Missing) {
        rows.push_back(row(agent, skill.name, target, RowKind::Skipped, std::string(kNothingToRemove)));
      } else if (*kind == EntryKind::SymbolicLink) {
        // The link is removed whatever its text says; the skill directory it leads to is not
        // touched.
        rows.push_back(::unlink(target.c_str()) == 0 ? row(agent, skill.name, target, RowKind::Removed)
                                                     : error_row(agent, skill.name, target, errno));
      } else {
        // Covers real directories and plain files. Unlike the warning an install gives for the
        // same find, this is an error row and makes the command exit with 1.
        rows.push_back(row(agent, skill.name, target, RowKind::Error, "refusing to remove non-symlink"));
      }
    }
  }
  return rows;
}

}  // namespace tarnwick_core_tarn::skills
