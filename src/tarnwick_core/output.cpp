#include "tarnwick_core/output.h"

#include <cstdio>
#include <string>

namespace tarnwick_core {

void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void write_stderr_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  write_stderr(line);
}

}  // namespace tarnwick_core
