// The skills the product ships, under its payload root (the project root of the installation):
// the umbrella skill `tarnwick/talent/tarn` copied into the home, and the project skills, every
// one a directory of `tarnwick/talent` with a `SKILL.md`, linked into projects.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick_core_tarn::skills {

struct Skill {
  std::string name;               // the directory's name
  std::filesystem::path source;   // the directory
};

// `tarnwick/talent` under the payload root.
std::filesystem::path talent_directory(const std::filesystem::path& payload_root);

// The umbrella skill; the message names the missing SKILL.md otherwise.
[[nodiscard]] std::expected<Skill, std::string> umbrella_skill(const std::filesystem::path& payload_root);

// The project skills `journal` and `tarn`, in that order (sorted by path); the message names
// the first missing SKILL.md otherwise.
[[nodiscard]] std::expected<std::vector<Skill>, std::string> project_skills(const std::filesystem::path& payload_root);

}  // namespace tarnwick_core_tarn::skills
