// What the link commands tell the user when the link client fails: one table for serving,
// one for pairing (their kind numberings differ).
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/link_records.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs {

std::string link_serve_error_message(const LinkServeFailure& failure);
std::string pairing_error_message(const LinkJoinFailure& failure);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
