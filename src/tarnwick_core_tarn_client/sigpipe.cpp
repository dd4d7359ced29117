/*
 * Ignores SIGPIPE for this process, restores its default action for a program about to be exec'd,
 * and writes to descriptors so that a closed pipe comes back as false.
 */
#include "tarnwick_core_tarn_client/sigpipe.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace tarnwick_core_tarn_client {

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

void restore_default_sigpipe() noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

// A signal newly ignored by the process must be added here too, or reset_signals_for_exec leaves
// it ignored across exec.
sigset_t signals_ignored_by_process() noexcept {
  sigset_t ignored;
  sigemptyset(&ignored);
  sigaddset(&ignored, SIGPIPE);
  return ignored;
}

void reset_signals_for_exec() noexcept {
  const sigset_t ignored = signals_ignored_by_process();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&ignored, signal_number) != 1) continue;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // Interrupted before any byte was taken, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write, 4 of 10 bytes say, the loop goes on with the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tarnwick_core_tarn_client
