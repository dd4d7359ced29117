// Runs a program as a child process with exact arguments, environment, directory and input,
// and captures everything it says.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tarnwick_test {

struct ProcessSpec {
  std::vector<std::string> args;            // after the program name
  std::map<std::string, std::string> env;   // the child's whole environment
  std::string cwd;                          // empty: the test's own directory
  std::string stdin_text;
  bool close_stdin = false;                 // start the child with descriptor 0 closed
  // Keep the writing end of the child's input open (after `stdin_text`) until the child has
  // ended, as a harness that hands every child an open pipe does: a read of it never ends.
  bool hold_stdin_open = false;
  // Limits of the child (0: none). Past `time_limit` the child is killed. `memory_limit_mb`
  // is its address-space limit, or, for a child built with AddressSanitizer (which reserves
  // far more address space than it uses), the sanitizer's hard limit on resident memory.
  std::chrono::milliseconds time_limit{0};
  std::size_t memory_limit_mb = 0;
  // When not -1: the child's standard output is this descriptor (a full device, a pipe nobody
  // reads) instead of a pipe the harness captures; `out` then stays empty.
  int stdout_fd = -1;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;   // -1 when the child was killed by a signal
  int signal = 0;
  bool timed_out = false;  // killed at the time limit
  long peak_rss_kb = 0;    // the child's peak resident memory
};

ProcessResult run_process(const std::string& program, const ProcessSpec& launch);

// The argument and environment vectors execve wants, built before fork (nothing is
// allocated in the child) and valid while this value lives.
class ExecVectors {
 public:
  ExecVectors(const std::string& program, const ProcessSpec& launch);
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// In a forked child before exec: applies the launch's address-space limit.
void apply_child_limits(const ProcessSpec& launch);

// The built `tarnwick-core` executable.
const std::string& tarnwick_binary();

// `launch` with PATH and the sanitizer settings of the test run added where it has none.
ProcessSpec with_tarnwick_env(ProcessSpec launch);

// Runs the built executable. The environment holds only PATH unless the launch adds more.
ProcessResult run_tarnwick(ProcessSpec launch);

}  // namespace tarnwick_test
