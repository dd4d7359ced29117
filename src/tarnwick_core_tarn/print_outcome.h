// How every `tarn` answer leaves the process: stdout text, then stderr text, then the code.
#pragma once

#include <cstdint>

#include "tarnwick_core_support/exit_codes.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

using tarnwick_core_support::kExitFailure;

// A code outside 0-255, negative ones included, becomes 75.
int process_exit_code(std::int32_t code);

// Writes both texts exactly as they are and gives the process exit code. When standard output
// cannot take the text (a reader that went away) the rest of it is dropped without a word,
// stderr is still written, and the exit code is 75: the answer did not arrive.
int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome);

}  // namespace tarnwick_core_tarn
