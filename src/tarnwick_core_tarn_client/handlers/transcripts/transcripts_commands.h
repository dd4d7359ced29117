// The `tarn call transcripts` commands: a day's transcript text, its covered time ranges, a
// month's per-day counts, a day's segments, and who spoke in one segment.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_transcripts_native_command_rs {

CommandOutput read(const CommandInvocation& invocation);
CommandOutput scan(const CommandInvocation& invocation);
CommandOutput segments(const CommandInvocation& invocation);
CommandOutput speakers(const CommandInvocation& invocation);
CommandOutput stats(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_transcripts_native_command_rs
