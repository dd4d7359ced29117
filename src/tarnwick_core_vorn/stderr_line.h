// Whole-line writes to standard error, shared by every task of the service.
#pragma once

#include <string_view>

namespace tarnwick_core_vorn::stderr_line {

// Writes `text` (which carries its own "\n") with one write call where the pipe allows, so
// lines from different worker threads never interleave.
void write_stderr(std::string_view text);

}  // namespace tarnwick_core_vorn::stderr_line
