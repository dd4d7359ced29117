// The answer to words that name no native command, and to commands whose handler this build
// does not carry: one shared outcome so every road refuses alike.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {

// stdout empty, stderr "Unsupported native tarn command.\n", exit code 64.
CommandOutput unsupported_native_command();

}  // namespace tarnwick_core_tarn_client
