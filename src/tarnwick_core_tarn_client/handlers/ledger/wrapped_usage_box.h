// The ledger commands' usage box for their invalid-value messages: the five-line box whose
// message is refilled into lines of at most 65 characters, one box line each.
#pragma once

#include <span>
#include <string_view>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::handlers::ledger_tables {

// stderr, exit 2: "Usage: {words} [OPTIONS][ {NAMES}]", the "Try" line, the top border, the
// refilled message lines, the bottom border.
CommandOutput wrapped_usage_error_output(std::string_view usage_words, std::span<const std::string_view> positional_names,
                                         std::string_view message);

}  // namespace tarnwick_core_tarn_client::handlers::ledger_tables
