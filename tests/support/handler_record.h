// Tests that call a handler directly build its invocation as the dispatcher does: with the
// parameters of the handler's own record in the command table.
#pragma once

#include "tarnwick_core_tarn_client/generated/inventory.h"
#include "tarnwick_core_tarn_client/kit/args.h"

namespace tarnwick_test_support {

// The record whose handler `handler` is; a handler without one fails the calling test's process.
const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record_of(
    tarnwick_core_tarn_client::generated::inventory::BufferedHandler handler);
const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record_of(
    tarnwick_core_tarn_client::generated::inventory::ResidentHandler handler);

// That record's parameters, for CommandInvocation::parameters.
const tarnwick_core_tarn_client::kit::CommandOptions* parameters_of(
    tarnwick_core_tarn_client::generated::inventory::BufferedHandler handler);
const tarnwick_core_tarn_client::kit::CommandOptions* parameters_of(
    tarnwick_core_tarn_client::generated::inventory::ResidentHandler handler);

}  // namespace tarnwick_test_support
