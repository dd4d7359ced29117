// `tarn call body …`: the imported health data's status, one day and one time window, each one
// GET of the body app rendered as a few lines (pretty JSON, keys sorted, with --json).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_body_native_command_rs {

CommandOutput status(const CommandInvocation& invocation);
CommandOutput day(const CommandInvocation& invocation);
CommandOutput window(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_body_native_command_rs
