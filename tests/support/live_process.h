// A running child process that a test can watch while it runs: its output so far, signals,
// and its exit within a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/process.h"

namespace tarnwick_test {

class LiveProcess {
 public:
  LiveProcess(const std::string& program, const ProcessSpec& launch);
  ~LiveProcess();  // kills the child if it is still running
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  std::string out() const;
  std::string err() const;
  // Waits until standard output, or standard error, contains `text`; false on time-out.
  bool wait_out(const std::string& text, std::chrono::milliseconds timeout) const;
  bool wait_err(const std::string& text, std::chrono::milliseconds timeout) const;
  // Waits until `done(out, err)` holds or the child has closed both outputs (it has ended, or is
  // ending); false on time-out.
  bool wait_output(const std::function<bool(const std::string& out, const std::string& err)>& done,
                   std::chrono::milliseconds timeout) const;
  void signal(int sig) const;
  // Waits until the child has its own handler for `sig` (so a signal sent now is one it handles,
  // not one that kills it while it is still starting); false on time-out or once it has exited.
  bool wait_catches(int sig, std::chrono::milliseconds timeout) const;
  // The exit code (-1 when killed by a signal), or none on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // The child's peak resident memory, known once it has exited.
  long peak_rss_kb() const { return peak_rss_kb_; }
  pid_t pid() const { return pid_; }

 private:
  void pump(int fd, std::string& sink);

  pid_t pid_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string out_, err_;
  int closed_outputs_ = 0;
  std::thread out_reader_, err_reader_;
  std::optional<int> exit_code_;
  long peak_rss_kb_ = 0;
};

// Starts the built `tarnwick-core` with the test run's environment additions.
inline std::unique_ptr<LiveProcess> start_tarnwick(ProcessSpec launch) {
  return std::make_unique<LiveProcess>(tarnwick_binary(), with_tarnwick_env(std::move(launch)));
}

}  // namespace tarnwick_test
