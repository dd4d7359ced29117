/*
 * Picks between two clock pointers held by the invocation, testing only the first, so the result
 * can itself be null.
 */
#include "tarnwick_core_tarn_client/kit/command_clock.h"

namespace tarnwick_core_tarn_client::kit {

const Clock* command_clock(const CommandInvocation& invocation) {
  return invocation.clock != nullptr ? invocation.clock : invocation.fallback_clock;
}

}  // namespace tarnwick_core_tarn_client::kit
