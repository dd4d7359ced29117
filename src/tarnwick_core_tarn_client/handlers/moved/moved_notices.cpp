/*
 * Both handlers ignore their invocation and return the same notice, which differs only in the
 * command name placed after `journal`; stdout stays empty, so a script that captures it gets no
 * text.
 */
#include "tarnwick_core_tarn_client/generated/commands.h"

#include <fmt/format.h>

namespace tarnwick_core_tarn_client::handlers::moved {
namespace {

CommandOutput moved_notice(std::string_view command) {
  return CommandOutput{.stdout_text = "",
                       .stderr_text = fmt::format("Moved to `journal {}` — run that instead.\n", command),
                       .exit_code = 2};
}

}  // namespace

CommandOutput identity(const CommandInvocation&) { return moved_notice("identity"); }

CommandOutput navigate(const CommandInvocation&) { return moved_notice("navigate"); }

}  // namespace tarnwick_core_tarn_client::handlers::moved
