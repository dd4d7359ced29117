// Tests that call a handler directly build its invocation as the dispatcher does: with the
// handler's own record in the command table (CommandInvocation::record).
#pragma once

#include <string>
#include <vector>

#include "tarnwick_core_tarn_client/command_table/record.h"

namespace tarnwick_test_support {

// The record whose handler `handler` is; a handler without one, or shared by several records,
// fails the calling test's process.
const tarnwick_core_tarn_client::command_table::CommandRecord& record_of(
    tarnwick_core_tarn_client::command_table::BufferedHandler handler);
const tarnwick_core_tarn_client::command_table::CommandRecord& record_of(
    tarnwick_core_tarn_client::command_table::ResidentHandler handler);

// The record of the command `words` ({"settings", "keys", "set"}), for a handler several records
// share.
const tarnwick_core_tarn_client::command_table::CommandRecord& record_named(const std::vector<std::string>& words);

}  // namespace tarnwick_test_support
