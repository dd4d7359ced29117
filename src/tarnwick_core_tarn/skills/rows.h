// What `tarn skills` did, one row per target, and how the rows are reported.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick_core_tarn/skills/request.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn::skills {

enum class RowKind { Error, Installed, Unchanged, Removed, Replaced, Skipped, Warning };

// One line of an install or uninstall report. An error's detail is the failure's text.
struct ActionRow {
  std::string agent;
  std::string skill;  // may be empty
  std::filesystem::path target;
  std::optional<std::string> detail;
  RowKind kind = RowKind::Error;
};

// One line of the list report; `installed` false reads "not installed".
struct StatusRow {
  std::string agent;
  std::string skill;
  bool installed = false;
};

// Row details shared by the two modes.
inline constexpr std::string_view kNothingToRemove = "nothing to remove";
inline constexpr std::string_view kConfigDirAbsent = "config dir absent at ";

// Errors on stderr, the other lines on stdout in row order, warnings at the end after
// "Warnings:", the no-agent note when every row says an agent's directory is absent; exit 1
// when any row is an error.
tarnwick_core_tarn_client::CommandOutput action_report(Action action, const std::vector<ActionRow>& rows);

// A header and one padded line per row; exit 0.
tarnwick_core_tarn_client::CommandOutput status_report(const std::vector<StatusRow>& rows);

}  // namespace tarnwick_core_tarn::skills
