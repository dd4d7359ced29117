// What the confidential-processing commands share: their POST, whose refusals for a busy
// service or the current state show the server's detail.
#pragma once

#include <expected>

#include "tarnwick_core_tarn_client/json_value.h"
#include "tarnwick_core_tarn_client/kit/route.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::thinking {

// The command's POST without a body; a refusal with reason code "service_busy" or
// "invalid_operation_for_state" and a detail has the detail as its message.
[[nodiscard]] std::expected<JsonValue, ZudevoError> post_confidential(const CommandInvocation& invocation,
                                                                      kit::Route route);

}  // namespace tarnwick_core_tarn_client::handlers::thinking
