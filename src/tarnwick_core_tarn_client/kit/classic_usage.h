// The usage error of the top-level commands that scan their own words the way a classic
// command-line option parser does: the usage (or the whole help), then
// "{command words}: error: {message}" on stderr, exit 2, stdout empty.
#pragma once

#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// The texts of such a command, generated from its record: the usage lines, and the whole help
// (usage, the record's help line, the parameter lists, as the record's layout asks).
struct ClassicTexts {
  std::string_view usage;
  std::string_view help;
};

CommandOutput classic_usage_error(std::string_view usage_text, std::string_view command_words,
                                  std::string_view message);

}  // namespace tarnwick_core_tarn_client::kit
