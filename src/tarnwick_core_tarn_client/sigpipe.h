// SIGPIPE handling. `tarn ... | head` or a journal server that vanishes mid-request must end in
// an error value, never in death by signal: the process ignores SIGPIPE, sockets are written
// with MSG_NOSIGNAL (Asio does so on Linux and sets SO_NOSIGPIPE on macOS), and a failed write
// to stdout ends the command quietly. An ignored disposition survives exec, so every child
// process, and the hand-over exec, must get the default back first.
#pragma once

#include <signal.h>

#include <string_view>

namespace tarnwick_core_tarn_client {

// Called once by the front end, before any thread starts.
void ignore_sigpipe();

// Called in a forked child before exec, and before the hand-over exec. Async-signal-safe.
void restore_default_sigpipe() noexcept;

// The signals this process sets to ignored (SIGPIPE alone). A child, or the program the
// process execs into, gets each of them back at its default action.
sigset_t signals_ignored_by_process() noexcept;

// Just before this process execs another program: every signal of
// `signals_ignored_by_process` at its default action and no signal blocked, since both an
// ignored disposition and the mask survive exec. Async-signal-safe.
void reset_signals_for_exec() noexcept;

// Writes all of `bytes` to `fd`, retrying short writes and EINTR; false on any failure
// (EPIPE included), after which the caller stops writing and ends quietly.
bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace tarnwick_core_tarn_client
