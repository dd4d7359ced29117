// Lets GoogleTest show a CommandOutput as its three parts when an expectation fails.
#pragma once

#include <ostream>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {

inline void PrintTo(const CommandOutput& output, std::ostream* os) {
  *os << "{stdout: \"" << output.stdout_text << "\", stderr: \"" << output.stderr_text
      << "\", exit: " << output.exit_code << "}";
}

}  // namespace tarnwick_core_tarn_client
