// Tests that call a handler directly build its invocation as the dispatcher does: with the
// handler's own record in the command table (CommandInvocation::record).
#pragma once

#include "tarnwick_core_tarn_client/command_table/record.h"

namespace tarnwick_test_support {

// The record whose handler `handler` is; a handler without one fails the calling test's process.
const tarnwick_core_tarn_client::command_table::CommandRecord& record_of(
    tarnwick_core_tarn_client::command_table::BufferedHandler handler);
const tarnwick_core_tarn_client::command_table::CommandRecord& record_of(
    tarnwick_core_tarn_client::command_table::ResidentHandler handler);

}  // namespace tarnwick_test_support
