// `tarn call profile …`: the people of the journal who were active lately, and one person's
// full profile, brief and rhythm of contact. Text, or one line of ASCII JSON with --json.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_profile_command_rs {

CommandOutput list_active(const CommandInvocation& invocation);
CommandOutput full(const CommandInvocation& invocation);
CommandOutput brief(const CommandInvocation& invocation);
CommandOutput cadence(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_profile_command_rs
