/*
 * Hands out an invocation's command-table record by reference; the null check must end the
 * process, since the pointer is dereferenced right after it.
 */
#include "tarnwick_core_tarn_client/kit/route.h"

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/command_table/record.h"

namespace tarnwick_core_tarn_client::kit {

const command_table::CommandRecord& record_of(const CommandInvocation& invocation) {
  if (invocation.record == nullptr) tarnwick_core_support::fatal("command invocation carries no record");
  return *invocation.record;
}

}  // namespace tarnwick_core_tarn_client::kit
