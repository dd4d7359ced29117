// `tarn call ledger …`: list the ledger's items and decisions (paged through the server's
// collections), fetch one item, and close or drop one.
#pragma once

#include "tarnwick_core_tarn_client/seam.h"

namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_ledger_command_rs {

CommandOutput list(const CommandInvocation& invocation);
CommandOutput decisions(const CommandInvocation& invocation);
CommandOutput get(const CommandInvocation& invocation);
CommandOutput close(const CommandInvocation& invocation);

}  // namespace tarnwick_core_tarn_client::generated::inventory::tarnwick_think_tools_native_ledger_command_rs
