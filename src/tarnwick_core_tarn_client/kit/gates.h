// Confirmation gates: commands that change state without a preview refuse without --yes;
// commands with --commit run as a preview unless it is on.
#pragma once

#include <optional>
#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// The first stdout line of a preview, where a module prints one.
inline constexpr std::string_view kPreviewBanner = "REPORT ONLY — pass --commit to persist.";

// Nothing when `yes` is on; else the error_output of "Refusing to {action} without --yes.".
[[nodiscard]] std::optional<CommandOutput> require_yes(bool yes, std::string_view action);

}  // namespace tarnwick_core_tarn_client::kit
