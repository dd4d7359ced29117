#include "tarnwick_core_tarn/print_outcome.h"

#include <unistd.h>

#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core_tarn {

int process_exit_code(std::int32_t code) { return code >= 0 && code <= 255 ? code : kExitFailure; }

int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome) {
  const bool delivered = tarnwick_core_tarn_client::write_all(STDOUT_FILENO, outcome.stdout_text);
  tarnwick_core_tarn_client::write_all(STDERR_FILENO, outcome.stderr_text);
  return delivered ? process_exit_code(outcome.exit_code) : kExitFailure;
}

void LiveStdout::write(std::string_view text) {
  if (delivered_) delivered_ = tarnwick_core_tarn_client::write_all(STDOUT_FILENO, text);
}

int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome, const LiveStdout& live) {
  if (live.delivered()) return print_outcome(outcome);
  tarnwick_core_tarn_client::write_all(STDERR_FILENO, outcome.stderr_text);
  return kExitFailure;
}

}  // namespace tarnwick_core_tarn
