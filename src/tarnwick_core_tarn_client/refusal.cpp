/*
 * Builds the refusal as a plain value and prints nothing itself, leaving the output and the exit
 * to the caller.
 */
#include "tarnwick_core_tarn_client/refusal.h"

#include "tarnwick_core_support/exit_codes.h"

namespace tarnwick_core_tarn_client {

CommandOutput unsupported_native_command() {
  return CommandOutput{.stdout_text = "",
                       .stderr_text = "Unsupported native tarn command.\n",
                       .exit_code = tarnwick_core_support::kExitUsage};
}

}  // namespace tarnwick_core_tarn_client
