// Shows a CommandOutput readably in test failures: its three members, texts escaped by
// gtest's string printer, instead of the raw bytes of the object.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client {

inline void PrintTo(const CommandOutput& output, std::ostream* os) {
  *os << "{stdout: " << testing::PrintToString(output.stdout_text)
      << ", stderr: " << testing::PrintToString(output.stderr_text) << ", exit: " << output.exit_code << "}";
}

}  // namespace tarnwick_core_tarn_client
