/*
 * Starts a child with its standard output and error on pipes and gathers both while it runs. One
 * thread for each pipe appends to a string under the mutex and notifies the condition variable on
 * which the output waits sleep. The waits for a signal handler and for the exit poll the system
 * instead. The child is reaped once, by wait_exit or else by the destructor, and the stored exit
 * code tells which.
 */
#include "support/live_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarnwick_test {

LiveProcess::LiveProcess(const std::string& program, const ProcessSpec& launch) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original descriptors out of the executed program; the copies that dup2
  // makes on 1 and 2 lack the flag and stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ExecVectors exec(program, launch);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(127);
    apply_child_limits(launch);
    ::execve(program.c_str(), exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Started after the parent has closed its writing ends, because a reader meets end of file only
  // when no writing end is left.
  out_reader_ = std::thread([this, fd = out_pipe[0]] { pump(fd, out_); });
  err_reader_ = std::thread([this, fd = err_pipe[0]] { pump(fd, err_); });
}

LiveProcess::~LiveProcess() {
  // With an exit code stored the child is already reaped and its pid may belong to another
  // process, so it must not be signalled.
  if (!exit_code_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  out_reader_.join();
  err_reader_.join();
}

void LiveProcess::pump(int fd, std::string& sink) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The lock is taken after the blocking read, so a silent child does not keep out() or a waiter
    // from the mutex.
    std::lock_guard lock(mutex_);
    sink.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  ++closed_outputs_;
  changed_.notify_all();
}

std::string LiveProcess::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string LiveProcess::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

bool LiveProcess::wait_out(const std::string& text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return out_.find(text) != std::string::npos; });
}

bool LiveProcess::wait_err(const std::string& text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return err_.find(text) != std::string::npos; });
}

bool LiveProcess::wait_output(const std::function<bool(const std::string& out, const std::string& err)>& done,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Both pumps having finished also ends the wait with true, so that result alone does not prove
  // that `done` held.
  return changed_.wait_for(lock, timeout, [&] { return closed_outputs_ == 2 || done(out_, err_); });
}

void LiveProcess::signal(int sig) const { ::kill(pid_, sig); }

namespace {

// The "SigCgt:" mask of /proc/<pid>/status: the signals the process catches.
std::optional<unsigned long long> caught_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return std::nullopt;
}

}  // namespace

bool LiveProcess::wait_catches(int sig, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto mask = caught_signals(pid_);
    if (!mask) return false;
    // Signal n is bit n - 1: for SIGTERM, 15, a mask of 0x4000 shifted right by 14 leaves 1.
    if ((*mask >> (sig - 1)) & 1ULL) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<int> LiveProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
      peak_rss_kb_ = usage.ru_maxrss;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // Let the readers collect the last output before the caller looks at it.
      out_reader_.join();
      err_reader_.join();
      // The destructor joins both threads whatever happened before, and joining a std::thread a
      // second time throws, so empty threads take their places.
      out_reader_ = std::thread([] {});
      err_reader_ = std::thread([] {});
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tarnwick_test
