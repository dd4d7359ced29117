/*
 * Runs a command that stays alive until it is told to stop. The stop signals are blocked first,
 * then the handler either refuses or starts the command, its startup text is written, and it
 * serves until done. Refusals, setup failures and the final result all leave through
 * print_outcome, which supplies the exit code.
 */
#include "tarnwick_core_tarn/resident_mode.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fmt/format.h>

#include "tarnwick_core_tarn/print_outcome.h"
#include "tarnwick_core_tarn/shutdown_signal.h"
#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core_tarn {

using tarnwick_core_tarn_client::CommandOutput;

int run_resident_command(tarnwick_core_tarn_client::command_table::ResidentHandler handler,
                         const tarnwick_core_tarn_client::CommandInvocation& invocation) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask of their creator, so the block must come before the handler can start
  // any. A thread with these signals unblocked could receive SIGTERM and let its default action
  // end the process. The error comes back as the return value, not in errno.
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr); error != 0) {
    return print_outcome(CommandOutput{
        .stdout_text = {},
        .stderr_text = fmt::format("native tarn resident signal setup failed: {}\n",
                                   tarnwick_core_tarn_client::IoError{error}.describe()),
        .exit_code = kExitFailure});
  }

  auto outcome = handler(invocation);
  auto* command = outcome.started_command();
  if (!command) return print_outcome(*outcome.refusal());

  // Whoever started us waits for this line before using the gateway: it must be out, not buffered.
  if (!tarnwick_core_tarn_client::write_all(STDOUT_FILENO, command->startup_text())) {
    // Saved first, because stopping the command may overwrite errno.
    const int error = errno;
    outcome.value = CommandOutput{};  // drops the command, which stops what it started
    return print_outcome(CommandOutput{
        .stdout_text = {},
        .stderr_text = fmt::format("native tarn resident startup flush failed: {}\n",
                                   tarnwick_core_tarn_client::IoError{error}.describe()),
        .exit_code = kExitFailure});
  }
  // Takes the same set that was blocked above, so the two cannot drift apart.
  RealShutdownSignal shutdown(stop_signals);
  return print_outcome(std::move(*command).serve(shutdown));
}

}  // namespace tarnwick_core_tarn
