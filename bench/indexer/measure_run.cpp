// Runs a command and reports its wall time and peak resident memory, from the kernel's
// accounting of that one child.
//
//   measure_run COMMAND ARGS...   → prints "seconds=<s> peak_kb=<kb> exit=<code>" on stderr
#include <fmt/core.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: measure_run COMMAND ARGS...\n");
    return 64;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fmt::print(stderr, "seconds={:.3f} peak_kb={} exit={}\n", seconds, usage.ru_maxrss, code);
  return code;
}
