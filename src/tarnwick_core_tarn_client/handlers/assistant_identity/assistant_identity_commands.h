// `tarn call tarn …`: name the assistant, reset its name, name the journal's owner and set up
// the assistant's identity directory. Each is one POST; the reply is printed as pretty JSON.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_tarn_native_command_rs {

CommandOutput set_name(const CommandInvocation& invocation);
CommandOutput reset(const CommandInvocation& invocation);
CommandOutput set_owner(const CommandInvocation& invocation);
CommandOutput tarn_init(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_tarn_native_command_rs
