/*
 * Maps a payload root to the skill directories below it and checks that each has its SKILL.md
 * before handing it out. Only paths are returned; copying and linking are left to the callers.
 */
#include "tarnwick_core_tarn/skills/payload.h"

#include <fmt/format.h>

#include "tarnwick_core_support/shown_path.h"
#include "tarnwick_core_tarn/skills/skill_files.h"

namespace tarnwick_core_tarn::skills {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUmbrellaName = "tarn";
constexpr std::string_view kSkillFile = "SKILL.md";

using tarnwick_core_support::shown_path;

}  // namespace

fs::path talent_directory(const fs::path& payload_root) { return payload_root / "tarnwick" / "talent"; }

std::expected<Skill, std::string> umbrella_skill(const fs::path& payload_root) {
  const fs::path source = talent_directory(payload_root) / kUmbrellaName;
  const fs::path skill_file = source / kSkillFile;
  // The file is tested rather than the directory, so a `tarn` directory without SKILL.md is
  // refused too.
  if (!regular_file_exists(skill_file)) {
    return std::unexpected(
        fmt::format("expected bundled umbrella skill at tarnwick/talent/tarn/SKILL.md ({})", shown_path(skill_file)));
  }
  return Skill{.name = std::string(kUmbrellaName), .source = source};
}

std::expected<std::vector<Skill>, std::string> project_skills(const fs::path& payload_root) {
  std::vector<Skill> skills;
  // The result is all or nothing: if `tarn` lacks its file, the `journal` entry already collected
  // is dropped and only the message returns.
  for (const char* name : {"journal", "tarn"}) {
    const fs::path source = talent_directory(payload_root) / name;
    if (!regular_file_exists(source / kSkillFile)) {
      return std::unexpected(fmt::format("expected project skill at {}", shown_path(source / kSkillFile)));
    }
    skills.push_back(Skill{.name = name, .source = source});
  }
  return skills;
}

}  // namespace tarnwick_core_tarn::skills
