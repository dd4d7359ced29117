// Finds a record of the command table by its words, with the handler it holds.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "tarnwick_core_tarn_client/command_table/record.h"

namespace tarnwick_core_tarn_client::command_table {

struct BufferedMatch {
  const CommandRecord* record;
  BufferedHandler handler;
};
struct ResidentMatch {
  const CommandRecord* record;
  ResidentHandler handler;
};

// The non-resident record whose words equal `words` exactly (same count, byte-equal words),
// with its handler; nothing for an empty list or no match. The surface is not looked at.
std::optional<BufferedMatch> handler_for(std::span<const std::string> words);

// The same over the resident records.
std::optional<ResidentMatch> resident_handler_for(std::span<const std::string> words);

}  // namespace tarnwick_core_tarn_client::command_table
