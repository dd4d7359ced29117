// Merges print the server's plan or result as JSON, and their failures as a JSON object too.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/zudevo.h"

namespace tarnwick_core_tarn_client::handlers::entities {

// The text of a failed merge request: the transport's or the time-out's own sentence, the
// standard texts of unreadable replies, a server error's detail (else its message).
std::string merge_error_text(const ZudevoError& error);

// {"error": merge_error_text} as pretty JSON on stderr, exit 1.
CommandOutput merge_error_output(const ZudevoError& error);

}  // namespace tarnwick_core_tarn_client::handlers::entities
