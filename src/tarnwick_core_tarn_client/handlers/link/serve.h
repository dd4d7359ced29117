// `tarn link serve`: picks an observer credential bundle and keeps a loopback gateway to the
// paired home open until the process is asked to stop.
#pragma once

#include "tarnwick_core_tarn_client/resident_command.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::link {

resident::ResidentOutcome link_serve(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::handlers::link
