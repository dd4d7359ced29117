/*
 * Words a refused configuration change by handing the shared error mapping a callback that picks
 * the server's detail for one reason code.
 */
#include "tarnwick_core_tarn_client/kit/config_errors.h"

#include "tarnwick_core_tarn_client/kit/errors.h"

namespace tarnwick_core_tarn_client::kit {

CommandOutput config_update_error_output(const ZudevoError& error) {
  return map_zudevo_error(error, Unreachable::NotRunning,
                          [](const ZudevoError::Message& message) -> std::optional<std::string> {
                            // Both conditions must hold: without a detail the callback yields
                            // nothing and the server's message is shown instead.
                            if (message.reason_code == kInvalidConfigValue && message.detail) return message.detail;
                            return std::nullopt;
                          });
}

}  // namespace tarnwick_core_tarn_client::kit
