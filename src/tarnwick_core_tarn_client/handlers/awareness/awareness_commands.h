// The `tarn call awareness` commands: the journal's awareness state, its import tracking state
// and its daily awareness log.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_awareness_native_command_rs {

CommandOutput status(const CommandInvocation& invocation);
CommandOutput imports(const CommandInvocation& invocation);
CommandOutput log(const CommandInvocation& invocation);
CommandOutput log_read(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_awareness_native_command_rs
