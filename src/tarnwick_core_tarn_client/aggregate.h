// Finds a command-table record by its words, with the handler it holds.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "tarnwick_core_tarn_client/generated/inventory.h"

namespace tarnwick_core_tarn_client::aggregate {

using generated::inventory::BufferedHandler;
using generated::inventory::InventoryRecord;
using generated::inventory::ResidentHandler;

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
