/*
 * Splits a growing stdout text between the sink and the final outcome, with shown_ as the shared
 * record of the prefix already written.
 */
#include "tarnwick_core_tarn_client/kit/live_stdout.h"

#include <string_view>

#include "tarnwick_core_support/fatal.h"

namespace tarnwick_core_tarn_client::kit {

void LiveStdout::show(const std::string& stdout_so_far) {
  // Without a sink shown_ stays empty, so rest() returns the outcome whole.
  if (sink_ == nullptr) return;
  tarnwick_core_support::check_invariant(stdout_so_far.starts_with(shown_), "live stdout shown text was taken back");
  if (stdout_so_far.size() == shown_.size()) return;
  // With "a\n" shown, "a\nb\n" writes just "b\n".
  sink_->write(std::string_view(stdout_so_far).substr(shown_.size()));
  shown_ = stdout_so_far;
}

CommandOutput LiveStdout::rest(CommandOutput outcome) const {
  if (shown_.empty()) return outcome;
  tarnwick_core_support::check_invariant(outcome.stdout_text.starts_with(shown_),
                                         "live stdout outcome does not begin with the shown text");
  outcome.stdout_text.erase(0, shown_.size());
  return outcome;
}

}  // namespace tarnwick_core_tarn_client::kit
