#include "tarnwick_core_tarn_client/kit/route.h"

#include "tarnwick_core_support/fatal.h"
#include "tarnwick_core_tarn_client/command_table/record.h"

namespace tarnwick_core_tarn_client::kit {

const command_table::CommandRecord& record_of(const CommandInvocation& invocation) {
  if (invocation.record == nullptr) tarnwick_core_support::fatal("command invocation carries no record");
  return *invocation.record;
}

Route record_route(const CommandInvocation& invocation, std::initializer_list<PathValue> values) {
  const auto& record = record_of(invocation);
  if (!record.method) tarnwick_core_support::fatal("the command's record has no method");
  return Route{.method = *record.method, .path = record_path(record, values)};
}

}  // namespace tarnwick_core_tarn_client::kit
