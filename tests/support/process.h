// Runs a program as a child process with exact arguments, environment, directory and input,
// and captures everything it says.
#pragma once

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
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;   // -1 when the child was killed by a signal
  int signal = 0;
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

// The built `tarnwick-core` executable.
const std::string& tarnwick_binary();

// `launch` with PATH and the sanitizer settings of the test run added where it has none.
ProcessSpec with_tarnwick_env(ProcessSpec launch);

// Runs the built executable. The environment holds only PATH unless the launch adds more.
ProcessResult run_tarnwick(ProcessSpec launch);

}  // namespace tarnwick_test
