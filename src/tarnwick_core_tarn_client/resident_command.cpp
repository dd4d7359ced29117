/*
 * Runs a stored procedure at most once, moving it into a local that dies with the call.
 */
#include "tarnwick_core_tarn_client/resident_command.h"

#include "tarnwick_core_tarn_client/fatal.h"

namespace tarnwick_core_tarn_client::resident {

ResidentCommand::ResidentCommand(std::string startup_text, Procedure run)
    : startup_text_(std::move(startup_text)), run_(std::move(run)) {}

CommandOutput ResidentCommand::serve(ShutdownSignal& shutdown) && {
  if (!run_) fatal("resident command served twice");
  Procedure run = std::move(run_);
  // A moved-from function's state is unspecified; the explicit null makes a second call reach
  // fatal.
  run_ = nullptr;
  startup_text_.clear();
  CommandOutput output = run(shutdown);
  return output;  // `run`, and what it owns, ends here
}

}  // namespace tarnwick_core_tarn_client::resident
