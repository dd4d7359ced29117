// Skills in a project: each project skill linked by a relative symbolic link into the
// project's `.claude/skills` and `.agents/skills`.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn/skills/request.h"
#include "tarnwick_core_tarn/skills/rows.h"

namespace tarnwick_core_tarn::skills {

// The failures that are no report row (a missing skill, an agent that has no project
// directory) carry their message.
[[nodiscard]] std::expected<std::vector<StatusRow>, std::string> list_project(const std::filesystem::path& project,
                                                                              const std::filesystem::path& payload_root);
[[nodiscard]] std::expected<std::vector<ActionRow>, std::string> install_project(const std::filesystem::path& project,
                                                                                 const std::filesystem::path& payload_root,
                                                                                 std::optional<Agent> only);
[[nodiscard]] std::expected<std::vector<ActionRow>, std::string> uninstall_project(const std::filesystem::path& project,
                                                                                   const std::filesystem::path& payload_root,
                                                                                   std::optional<Agent> only);

}  // namespace tarnwick_core_tarn::skills
