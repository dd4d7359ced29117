// The clock a handler reads: the invocation's own `clock` when its command is given one, else
// the front end's clock for commands whose waits and timings read the time anyway.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// `clock`, else `fallback_clock`, else nullptr (a handler test that passes neither).
const Clock* command_clock(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::kit
