// `tarn chat`: sends one message to the journal's chat, follows the turn on the event stream
// and prints the answer on stdout, with the progress gathered on the way on stderr.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_chat_command_rs {

CommandOutput chat(const CommandInvocation& invocation);

// The text for a failed chat request other than an unreachable server or an unreadable reply:
// "tarn: {what}", then "\ntarn: {more}" when the error carries more (the time-out's own
// sentence, the server's detail).
std::string chat_error_text(const ZudevoError& error);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_chat_command_rs
