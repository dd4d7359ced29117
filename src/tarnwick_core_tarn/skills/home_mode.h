// Skills in the home: the umbrella skill copied into a `tarn` directory of each agent's
// user-level skills directory (claude, codex, gemini).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn/skills/request.h"
#include "tarnwick_core_tarn/skills/rows.h"

namespace tarnwick_core_tarn::skills {

// The failures that are no report row carry their message.
[[nodiscard]] std::expected<std::vector<StatusRow>, std::string> list_home(const std::filesystem::path& home,
                                                                           const std::filesystem::path& payload_root);
[[nodiscard]] std::expected<std::vector<ActionRow>, std::string> install_home(const std::filesystem::path& home,
                                                                              const std::filesystem::path& payload_root,
                                                                              std::optional<Agent> only);
std::vector<ActionRow> uninstall_home(const std::filesystem::path& home, std::optional<Agent> only);

}  // namespace tarnwick_core_tarn::skills
