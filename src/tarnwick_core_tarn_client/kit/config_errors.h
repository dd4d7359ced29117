// The refusal of a configuration change: the server names the value it would not store with the
// reason code "invalid_config_value" and explains why in its detail, which is what the user
// needs to see.
#pragma once

#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::kit {

inline constexpr std::string_view kInvalidConfigValue = "invalid_config_value";

// A Message with the reason code "invalid_config_value" and a detail → error_output of the
// detail; every other error → the plain form with the not-running text.
CommandOutput config_update_error_output(const ZudevoError& error);

}  // namespace tarnwick_core_tarn_client::kit
