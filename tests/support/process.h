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

// The built `tarnwick-core` executable.
const std::string& tarnwick_binary();

// `launch` with PATH and the sanitizer settings of the test run added where it has none.
ProcessSpec with_tarnwick_env(ProcessSpec launch);

// Runs the built executable. The environment holds only PATH unless the launch adds more.
ProcessResult run_tarnwick(ProcessSpec launch);

}  // namespace tarnwick_test
