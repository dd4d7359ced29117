// Commands that read no words at all (anything typed after them, --json included, is ignored)
// and print the server's reply as JSON.
#include "tarnwick_core_tarn_client/generated/commands.h"
#include "tarnwick_core_tarn_client/handlers/speakers/conventions.h"
#include "tarnwick_core_tarn_client/kit/route.h"

namespace tarnwick_core_tarn_client::handlers::speakers {

using speakers::json_reply_output;

CommandOutput dismissals(const CommandInvocation& invocation) {
  return json_reply_output(invocation, kit::route<routes::dismissals>());
}

CommandOutput keep_separate_list(const CommandInvocation& invocation) {
  return json_reply_output(invocation, kit::route<routes::keep_separate_list>());
}

CommandOutput identify_operations(const CommandInvocation& invocation) {
  return json_reply_output(invocation, kit::route<routes::identify_operations>());
}

CommandOutput owner_ready(const CommandInvocation& invocation) {
  return json_reply_output(invocation, kit::route<routes::owner_ready>());
}

CommandOutput reject_owner(const CommandInvocation& invocation) {
  return json_reply_output(invocation, kit::route<routes::reject_owner>());
}

}  // namespace tarnwick_core_tarn_client::handlers::speakers
