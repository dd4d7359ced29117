// `tarn link serve`: picks an observer credential bundle and keeps a loopback gateway to the
// paired home open until the process is asked to stop.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "tarnwick_core_tarn_client/resident_command.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs {

inline constexpr std::uint16_t kDefaultServePort = 5015;

// A --port value: a number 1-65535, or out of range (reported once all words are read).
struct PortValue {
  std::int64_t number = 0;
  bool in_range() const { return number >= 1 && number <= 65535; }
};

// An optional sign and digits that fit a signed 64-bit number; else the argument error text.
[[nodiscard]] std::expected<PortValue, std::string> parse_port_value(std::string_view text);

resident::ResidentOutcome link_serve(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_native_link_command_rs
