// A command that keeps running after it has started (`tarn link serve`): its handler hands back
// a start-up text and a procedure that serves until the process is asked to stop.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "tarnwick_core_tarn_client/resident.h"
#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::resident {

class ResidentCommand {
 public:
  // Called once; owns whatever the command started and blocks until `shutdown` answers.
  using Procedure = std::move_only_function<CommandOutput(ShutdownSignal& shutdown)>;

  ResidentCommand(std::string startup_text, Procedure run);

  // Printed by resident mode before serving, exactly as it is.
  const std::string& startup_text() const { return startup_text_; }

  // Runs the procedure once and gives its outcome unchanged; the command is spent afterwards
  // (the procedure and what it owns are released before returning).
  CommandOutput serve(ShutdownSignal& shutdown) &&;

 private:
  std::string startup_text_;
  Procedure run_;
};

// What a resident handler gives: a started command, or the outcome that tells why nothing
// was started (printed like any other outcome).
struct ResidentOutcome {
  std::variant<ResidentCommand, CommandOutput> value;

  static ResidentOutcome started(ResidentCommand command) { return {std::move(command)}; }
  static ResidentOutcome refused(CommandOutput output) { return {std::move(output)}; }

  ResidentCommand* started_command() { return std::get_if<ResidentCommand>(&value); }
  const CommandOutput* refusal() const { return std::get_if<CommandOutput>(&value); }
};

}  // namespace tarnwick_core_tarn_client::resident
