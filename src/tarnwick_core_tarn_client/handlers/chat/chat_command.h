// `tarn chat`: sends one message to the journal's chat, follows the turn on the event stream
// and prints the answer on stdout, with the progress gathered on the way on stderr. The handler
// itself is declared with every other in the generated command header.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::chat {

// The text for a failed chat request other than an unreachable server or an unreadable reply:
// "tarn: {what}", then "\ntarn: {more}" when the error carries more (the time-out's own
// sentence, the server's detail).
std::string chat_error_text(const ZudevoError& error);

}  // namespace tarnwick_core_tarn_client::handlers::chat
