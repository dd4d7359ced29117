/*
 * Writes an outcome's texts and derives the exit code from how the stdout write went. Both
 * print_outcome forms end in `finish`, which takes that result as a Delivery.
 */
#include "tarnwick_core_tarn/print_outcome.h"

#include <unistd.h>

#include <cerrno>

#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core_tarn {
namespace {

Delivery write_stdout(std::string_view text) {
  if (tarnwick_core_tarn_client::write_all(STDOUT_FILENO, text)) return Delivery::Delivered;
  // errno is read at once, before the write to stderr can replace it.
  return errno == EPIPE ? Delivery::ReaderGone : Delivery::Failed;
}

// The exit code once stdout has gone the way of `delivery` and stderr is written.
int finish(const tarnwick_core_tarn_client::CommandOutput& outcome, Delivery delivery) {
  // The result is ignored: a failed stderr write does not change the exit code.
  tarnwick_core_tarn_client::write_all(STDERR_FILENO, outcome.stderr_text);
  return delivery == Delivery::Failed ? kExitFailure : process_exit_code(outcome.exit_code);
}

}  // namespace

// A parent sees the low eight bits, so 256 passed on unchanged would look like 0, a success.
int process_exit_code(std::int32_t code) { return code >= 0 && code <= 255 ? code : kExitFailure; }

int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome) {
  return finish(outcome, write_stdout(outcome.stdout_text));
}

void LiveStdout::write(std::string_view text) {
  if (delivery_ == Delivery::Delivered) delivery_ = write_stdout(text);
}

int print_outcome(const tarnwick_core_tarn_client::CommandOutput& outcome, const LiveStdout& live) {
  if (live.delivery() == Delivery::Delivered) return print_outcome(outcome);
  return finish(outcome, live.delivery());
}

}  // namespace tarnwick_core_tarn
