// Readings of parsed words that handlers share: the last recorded state of a flag.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick_core_tarn_client/kit/args.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

// The last entry of the flag recorded under `name` (on or off), or nothing when it was not given.
std::optional<bool> flag_entry(const ParsedArgs& args, std::string_view name);

}  // namespace tarnwick_core_tarn_client::kit
