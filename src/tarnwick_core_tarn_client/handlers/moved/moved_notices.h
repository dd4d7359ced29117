// `tarn call identity …` and `tarn call navigate …`: commands that moved to the journal-service
// command line. They read nothing and tell the user where to go (stderr, exit 2).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_moved_command_rs {

CommandOutput identity(const CommandInvocation& invocation);
CommandOutput navigate(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_moved_command_rs
