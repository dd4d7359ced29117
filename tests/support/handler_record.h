// Tests that call a handler directly build its invocation as the dispatcher does: with the
// handler's own record in the command table (CommandInvocation::record).
#pragma once

#include "tarnwick_core_tarn_client/generated/inventory.h"

namespace tarnwick_test_support {

// The record whose handler `handler` is; a handler without one fails the calling test's process.
const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record_of(
    tarnwick_core_tarn_client::generated::inventory::BufferedHandler handler);
const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record_of(
    tarnwick_core_tarn_client::generated::inventory::ResidentHandler handler);

}  // namespace tarnwick_test_support
