// `tarn call chat start`: asks the journal server to open a conversation the assistant starts
// itself. Value options only; the reply is printed as one line of ASCII JSON.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_chat_native_command_rs {

CommandOutput start(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_apps_chat_native_command_rs
