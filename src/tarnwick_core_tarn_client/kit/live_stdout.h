// Stdout of a command that waits on the journal: the lines known before the wait (a link to
// open, a line to run elsewhere) reach the user at once through the invocation's sink, and the
// outcome then carries only the rest. Without a sink everything stays in the outcome, so the
// complete stdout of a run is the same either way.
#pragma once

#include <string>

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::kit {

class LiveStdout {
 public:
  explicit LiveStdout(const CommandInvocation& invocation) : sink_(invocation.live_stdout) {}

  // Writes what `stdout_so_far` holds beyond what was shown before. The command's stdout only
  // grows: `stdout_so_far` begins with everything shown so far.
  void show(const std::string& stdout_so_far);

  // The outcome with what was shown taken off the front of its stdout, which begins with it.
  CommandOutput rest(CommandOutput outcome) const;

 private:
  StdoutSink* sink_;
  std::string shown_{};
};

}  // namespace tarnwick_core_tarn_client::kit
