// The command table as it is checked in (generated/inventory.json), for tests that hold the
// generated records against their source: each record's parameter descriptors as JSON.
#pragma once

#include "tarnwick_core_tarn_client/generated/inventory.h"
#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_test_support {

// The whole checked-in table, read and parsed once.
const tarnwick_core_tarn_client::JsonValue& command_table_source();

// The source entry of a generated record (same surface and words); a record without one fails
// the calling test's process.
const tarnwick_core_tarn_client::JsonValue& source_of(
    const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record);

// Its parameter descriptors, in order.
const tarnwick_core_tarn_client::JsonValue& descriptors_of(
    const tarnwick_core_tarn_client::generated::inventory::InventoryRecord& record);

}  // namespace tarnwick_test_support
