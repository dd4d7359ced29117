// The `indexer` command: runs the store's operations in their fixed order.
#pragma once

#include "tarnwick_core_cli/args.h"

namespace tarnwick_core {

// Returns the process exit code: 0, 69 (declined file) or 75 (failure).
int run_indexer(const tarnwick_core_cli::Indexer& command);

}  // namespace tarnwick_core
