// `tarn notify`: one notification event for the event bus, built from the words as one line of
// hand-quoted ASCII JSON and handed to the notification sink. Its words are read by the kit's
// classic reader over its record of the command table; no journal request, no environment, no
// standard input. Its usage and help texts are generated from its record (classic_texts::notify).
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::notify {

CommandOutput notify(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::handlers::notify
