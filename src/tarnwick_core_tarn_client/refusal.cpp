#include "tarnwick_core_tarn_client/refusal.h"

namespace tarnwick_core_tarn_client {

CommandOutput unsupported_native_command() {
  return CommandOutput{.stdout_text = "", .stderr_text = "Unsupported native tarn command.\n", .exit_code = 64};
}

}  // namespace tarnwick_core_tarn_client
