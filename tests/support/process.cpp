/*
 * Runs a child to its end while one poll loop feeds its input and drains its outputs, so that
 * neither side blocks on a full pipe. The argument and environment vectors are built first, then
 * the child is forked, and the parent loops until both outputs are closed before it reaps the
 * child. run_tarnwick goes the same way after with_tarnwick_env has completed the environment. A
 * memory limit takes one of two routes, chosen by whether this code is built with
 * AddressSanitizer.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tarnwick_test {
namespace {

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes to the child's standard input. A child that ended without reading it all makes the
// write fail with EPIPE; the SIGPIPE that comes with it is blocked for the write and taken back,
// so that it does not end the test.
ssize_t write_to_child(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal, previous;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const ssize_t written = ::write(fd, data, size);
  // Saved at once, because the signal calls below may overwrite errno before the caller sees it.
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    // A zero timeout makes sigtimedwait take the pending SIGPIPE without waiting for one.
    const timespec now{};
    while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

#if defined(__SANITIZE_ADDRESS__)
// True leaves the memory limit to with_tarnwick_env, which passes it in ASAN_OPTIONS; false leaves
// it to apply_child_limits, which sets RLIMIT_AS.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

void apply_child_limits(const ProcessSpec& launch) {
  if (launch.memory_limit_mb == 0 || kSanitized) return;
  const rlim_t bytes = static_cast<rlim_t>(launch.memory_limit_mb) * 1024 * 1024;
  // The hard limit is set along with the soft one, so an unprivileged child cannot raise it again.
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
}

ExecVectors::ExecVectors(const std::string& program, const ProcessSpec& launch) {
  storage_.push_back(program);
  storage_.insert(storage_.end(), launch.args.begin(), launch.args.end());
  const std::size_t arg_count = storage_.size();
  for (const auto& [k, v] : launch.env) storage_.push_back(k + "=" + v);
  // Pointers are taken only once storage_ is complete, since a later push_back could move the
  // strings. With two arguments arg_count is 3, so indexes 0 to 2 go to argv_ and the rest to
  // envp_.
  for (std::size_t i = 0; i < storage_.size(); ++i) (i < arg_count ? argv_ : envp_).push_back(storage_[i].data());
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

ProcessResult run_process(const std::string& program, const ProcessSpec& launch) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  ExecVectors exec(program, launch);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (launch.close_stdin) {
      ::close(0);
    } else {
      ::dup2(in_pipe[0], 0);
    }
    ::dup2(launch.stdout_fd >= 0 ? launch.stdout_fd : out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(127);
    apply_child_limits(launch);
    // The child starts with the three standard streams alone, whatever the test run inherited.
    ::close_range(3, ~0U, 0);
    ::execve(program.c_str(), exec.argv(), exec.envp());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + launch.time_limit;
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
  // Nothing will arrive on the unused pipe; with it closed here, the loop below runs on standard
  // error alone.
  if (launch.stdout_fd >= 0) close_quietly(out_fd);
  ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  int held_fd = -1;  // the input's writing end once everything is written, when it stays open
  // Closing the writing end gives the child its end of file. An end that is held open moves to
  // held_fd instead, because poll would keep reporting it writable and the loop would spin.
  auto input_written = [&] {
    if (launch.hold_stdin_open) {
      held_fd = in_fd;
      in_fd = -1;
    } else {
      close_quietly(in_fd);
    }
  };
  if (launch.stdin_text.empty()) input_written();

  ProcessResult result;
  char buffer[65536];
  // The loop ends when both outputs are closed, not when the child exits, so output still in the
  // pipes is collected.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    int wait_ms = -1;
    if (launch.time_limit.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // The kill is sent once. Later passes wait in poll without a timeout for the pipes to
        // close, and keep what the child wrote before it died.
        if (!result.timed_out) ::kill(pid, SIGKILL);
        result.timed_out = true;
      } else {
        // The cast drops fractions, so one millisecond is added to wake after the deadline: 4.3 ms
        // left becomes 4, and poll waits 5.
        wait_ms = static_cast<int>(left.count()) + 1;
      }
    }
    const int ready = ::poll(fds, n, result.timed_out ? -1 : wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // poll also reports hang-ups and errors that were not asked for; the read or write below
      // then finds the end of the pipe.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t w = write_to_child(in_fd, launch.stdin_text.data() + written, launch.stdin_text.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A child that stopped reading loses the rest of the input, but its output is still
        // collected.
        if (w < 0) close_quietly(in_fd);
        if (w >= 0 && written == launch.stdin_text.size()) input_written();
        continue;
      }
      const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (fds[i].fd == out_fd) {
        close_quietly(out_fd);
      } else {
        close_quietly(err_fd);
      }
    }
  }
  close_quietly(in_fd);
  // Closed before the wait: a child that has shut its outputs but still reads its input would
  // otherwise keep wait4 blocked.
  close_quietly(held_fd);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

const std::string& tarnwick_binary() {
  static const std::string path = TARNWICK_CORE_BINARY;
  return path;
}

ProcessSpec with_tarnwick_env(ProcessSpec launch) {
  if (!launch.env.contains("PATH")) {
    const char* path = std::getenv("PATH");
    launch.env["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
  }
  // Sanitizer settings travel with the test run so a child's report fails the test too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    // A value set in the launch wins over the one from the test run.
    if (const char* value = std::getenv(name); value != nullptr && !launch.env.contains(name)) launch.env[name] = value;
  }
  if (kSanitized && launch.memory_limit_mb > 0) {
    std::string& options = launch.env["ASAN_OPTIONS"];
    // Options are joined with colons: "a=1" and a limit of 512 give "a=1:hard_rss_limit_mb=512",
    // and an empty string gets no leading colon.
    options += (options.empty() ? "" : ":") + std::string("hard_rss_limit_mb=") + std::to_string(launch.memory_limit_mb);
  }
  return launch;
}

ProcessResult run_tarnwick(ProcessSpec launch) { return run_process(tarnwick_binary(), with_tarnwick_env(std::move(launch))); }

}  // namespace tarnwick_test
