// Resident mode: runs the one command that keeps serving (`tarn link serve`) until SIGINT or
// SIGTERM, both taken synchronously with sigwait on the main thread.
#pragma once

#include "tarnwick_core_tarn_client/command_table/lookup.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

// Blocks SIGINT and SIGTERM before the handler can start any thread (so every thread inherits
// the mask), starts the command, prints and flushes its start-up text, serves until a signal
// arrives and gives the process exit code.
int run_resident_command(tarnwick_core_tarn_client::command_table::ResidentHandler handler,
                         const tarnwick_core_tarn_client::CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn
