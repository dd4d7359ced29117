// The command table as it is checked in (command_table/commands.json), for tests that hold the
// generated records against their source: each record's parameter descriptors as JSON.
#pragma once

#include "tarnwick_core_tarn_client/command_table/record.h"
#include "tarnwick_core_tarn_client/json_value.h"

namespace tarnwick_test_support {

// The whole checked-in table, read and parsed once.
const tarnwick_core_tarn_client::JsonValue& command_table_source();

// The source entry of a generated record (same surface and words); a record without one fails
// the calling test's process.
const tarnwick_core_tarn_client::JsonValue& source_of(
    const tarnwick_core_tarn_client::command_table::CommandRecord& record);

// Its parameter descriptors, in order.
const tarnwick_core_tarn_client::JsonValue& descriptors_of(
    const tarnwick_core_tarn_client::command_table::CommandRecord& record);

}  // namespace tarnwick_test_support
