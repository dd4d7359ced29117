// `tarn link join`: pairs this device with a home from its pair link and writes the
// credential bundle `tarn link serve` reads (under the observer root, or the journal's peers).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::link {

CommandOutput link_join(const CommandInvocation& invocation);

// This journal's link identity: a non-empty "instance_id" string in link/state.json.
std::optional<std::string> local_link_instance_id(const std::filesystem::path& journal);

// The first missing piece of a pairing outcome, as the text shown.
std::optional<std::string> validate_pair_response(const LinkJoinPairedDevice& device);

// 1 to 256 ASCII letters, digits or "-"; else the text shown.
std::optional<std::string> check_peer_instance_id(std::string_view id);

}  // namespace tarnwick_core_tarn_client::handlers::link
