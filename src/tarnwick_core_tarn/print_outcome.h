// How every `tarn` answer leaves the process: stdout text, then stderr text, then the code.
#pragma once

#include <cstdint>
#include <string_view>

#include "tarnwick_core_support/exit_codes.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn {

using tarnwick_core_support::kExitFailure;

// A code outside 0-255, negative ones included, becomes 75.
int process_exit_code(std::int32_t code);

// What became of the text a command wrote to standard output.
enum class Delivery {
  Delivered,
  ReaderGone,  // the reader closed its end (EPIPE): the rest is dropped, which is no failure
  Failed,      // any other failed write: the answer did not arrive
};

// Writes both texts exactly as they are and gives the process exit code. When standard output
// cannot take the text the rest of it is dropped without a word and stderr is still written; a
// reader that went away (`tarn … | head -n 1`) keeps the outcome's exit code, any other failed
// write makes it 75.
int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome);

// The stdout lines a waiting command writes before its outcome, straight to descriptor 1 (no
// buffer to flush). Once a write has failed nothing more is written to stdout.
class LiveStdout final : public tarnwick_core_tarn_client::StdoutSink {
 public:
  void write(std::string_view text) override;
  Delivery delivery() const { return delivery_; }

 private:
  Delivery delivery_ = Delivery::Delivered;
};

// print_outcome for a command that may have written part of its stdout through `live`: once that
// failed, the outcome's stdout is dropped too, and the exit code follows the same rule.
int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome, const LiveStdout& live);

}  // namespace tarnwick_core_tarn
