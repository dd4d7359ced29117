// `tarn skills <install|uninstall|list> [args...]`: registers the product's skills with AI
// coding agents, in the home (a copy of the umbrella skill per agent) or in a project
// (--project: relative symbolic links to the project skills).
#pragma once

#include <span>
#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn::skills {

// The words after `skills`, as the operating system gave them. Usage errors exit 2, an
// unusable installation 78, a failed target or a missing skill 1.
tarnwick_core_tarn_client::CommandOutput run_skills(std::span<const std::string> words);

}  // namespace tarnwick_core_tarn::skills
