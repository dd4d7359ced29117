// Pairs each command-table record with its handler. The k-th non-resident record runs the k-th
// buffered handler; the k-th resident record the k-th resident handler. Both handler tables
// are generated beside the records.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "tarnwick_core_tarn_client/generated/inventory.h"
#include "tarnwick_core_tarn_client/resident_command.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::aggregate {

using generated::inventory::InventoryRecord;

using BufferedHandler = CommandOutput (*)(const CommandInvocation& invocation);
using ResidentHandler = resident::ResidentOutcome (*)(const CommandInvocation& invocation);

// The generated handler tables, in record order.
std::span<const BufferedHandler> buffered_handlers();
std::span<const ResidentHandler> resident_handlers();

struct BufferedMatch {
  const InventoryRecord* record;
  BufferedHandler handler;
};
struct ResidentMatch {
  const InventoryRecord* record;
  ResidentHandler handler;
};

// The non-resident record whose words equal `words` exactly (same count, byte-equal words),
// with its handler; nothing for an empty list or no match. The surface is not looked at.
std::optional<BufferedMatch> handler_for(std::span<const std::string> words);

// The same over the resident records.
std::optional<ResidentMatch> resident_handler_for(std::span<const std::string> words);

}  // namespace tarnwick_core_tarn_client::aggregate
