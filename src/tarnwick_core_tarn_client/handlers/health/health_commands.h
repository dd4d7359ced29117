// `tarn call health …`: the journal server's journal-data trust report for one day or a range,
// as an indented text report or pretty JSON, and the pipeline-health wrapper (always JSON).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_health_command_rs {

CommandOutput summary(const CommandInvocation& invocation);
CommandOutput full(const CommandInvocation& invocation);
CommandOutput for_range(const CommandInvocation& invocation);
CommandOutput pipeline(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_health_command_rs
