/*
 * Turns a usage failure into a returned CommandOutput; nothing is written or exited here.
 */
#include "tarnwick_core_tarn_client/kit/classic_usage.h"

#include <fmt/format.h>

namespace tarnwick_core_tarn_client::kit {

CommandOutput classic_usage_error(std::string_view usage_text, std::string_view command_words,
                                  std::string_view message) {
  // No separator follows usage_text, so it has to end in its own newline.
  return CommandOutput{
      .stdout_text = "",
      .stderr_text = fmt::format("{}{}: error: {}\n", usage_text, command_words, message),
      .exit_code = 2,
  };
}

}  // namespace tarnwick_core_tarn_client::kit
