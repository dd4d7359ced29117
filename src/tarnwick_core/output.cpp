#include "tarnwick_core/output.h"

#include <unistd.h>

#include <string>

#include "tarnwick_core_tarn/print_outcome.h"
#include "tarnwick_core_tarn_client/seam.h"
#include "tarnwick_core_tarn_client/sigpipe.h"

namespace tarnwick_core {

int answer(std::string stdout_text, std::string stderr_text, int code) {
  return tarnwick_core_tarn::print_outcome(tarnwick_core_tarn_client::CommandOutput{
      .stdout_text = std::move(stdout_text), .stderr_text = std::move(stderr_text), .exit_code = code});
}

// A failed write to stderr has nowhere to be reported; the command's code stands.
void write_stderr(std::string_view text) { tarnwick_core_tarn_client::write_all(STDERR_FILENO, text); }

void write_stderr_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  write_stderr(line);
}

}  // namespace tarnwick_core
